#include "FileCases.h"

#include "BenchFiles.h"
#include "Memory.h"
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 MB = 1000 * 1000;

struct FileCase {
    QString name;
    qint64 size;
    FileShape shape;
    // Targets, as text for the table.
    QString open, motion, pageDown, key, peak;
};

const FileCase FileCases[] = {
    {QStringLiteral("1 MB CR LF"), 1 * MB, FileShape::CrLfLines, QStringLiteral("<= 4x"),
     QStringLiteral("<= 20 ms"), QStringLiteral("<= 10 ms"), QStringLiteral("<= 5 ms"),
     QStringLiteral("<= 1.3x")},
    {QStringLiteral("100 MB CR LF"), 100 * MB, FileShape::CrLfLines, QStringLiteral("<= 4x"),
     QStringLiteral("<= 20 ms"), QStringLiteral("<= 10 ms"), QStringLiteral("<= 5 ms"),
     QStringLiteral("<= 1.3x")},
    {QStringLiteral("100 MB LF"), 100 * MB, FileShape::LfLines, QStringLiteral("<= 4x"),
     QStringLiteral("<= 20 ms"), QStringLiteral("<= 10 ms"), QStringLiteral("<= 5 ms"),
     QStringLiteral("<= 2.1x")},
    {QStringLiteral("20 MB one line"), 20 * MB, FileShape::OneLine, QStringLiteral("<= 1 s"),
     QStringLiteral("<= 50 ms"), QString(), QStringLiteral("<= 16 ms"), QString()},
    {QStringLiteral("1 GB CR LF"), 1000 * MB, FileShape::CrLfLines, QStringLiteral("<= 4x"),
     QStringLiteral("<= 20 ms"), QStringLiteral("<= 10 ms"), QStringLiteral("<= 5 ms"),
     QStringLiteral("<= 1.3x")},
};

// The fastest of a few runs; the first run also brings the file into the
// page cache.
double BestTime(const std::vector<std::string>& argv, int runs) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const double ms = TimeCommand(argv);
        best = ms >= 0 && (best < 0 || ms < best) ? ms : best;
    }
    return best;
}

// The "name value" lines the editor side printed; failures as "failure".
QMap<QString, double> RunEditor(const std::string& benchBinary, const QString& file,
                                const QString& save, const QString& output, QString& failure) {
    sync();
    Child editor({benchBinary, "--editor", file.toStdString(), save.toStdString()},
                 {"QT_QPA_PLATFORM=offscreen"}, QFile::encodeName(output).constData());
    if (editor.Wait() != 0) {
        failure = QStringLiteral("the editor side did not finish");
    }
    QMap<QString, double> figures;
    QFile lines(output);
    if (lines.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : lines.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (line.startsWith("failure ")) {
                failure = QString::fromUtf8(line.mid(space + 1));
            } else if (space > 0) {
                figures[QString::fromUtf8(line.left(space))] = line.mid(space + 1).toDouble();
            }
        }
    }
    return figures;
}

QString Shortage(const FileCase& file, const QString& folder) {
    const qint64 memoryNeeded = 4 * file.size + 512 * MB;
    const qint64 diskNeeded = 3 * file.size + 100 * MB;
    if (AvailableMemoryBytes() < memoryNeeded) {
        return QStringLiteral("needs %1 MB of available memory").arg(memoryNeeded / MB);
    }
    if (FreeDiskBytes(folder) < diskNeeded) {
        return QStringLiteral("needs %1 MB of free disk in %2").arg(diskNeeded / MB).arg(folder);
    }
    return {};
}

void RunFileCase(const FileCase& file, const std::string& benchBinary, const QDir& folder,
                 Table& table) {
    const QString input = folder.filePath(QStringLiteral("input"));
    const QString saved = folder.filePath(QStringLiteral("saved"));
    const QString copy = folder.filePath(QStringLiteral("dd-copy"));
    const QString output = folder.filePath(QStringLiteral("figures"));
    std::fprintf(stderr, "bench: %s\n", qPrintable(file.name));
    if (!WriteBenchFile(input, file.size, file.shape)) {
        table.AddNote(file.name, QStringLiteral("cannot write %1").arg(input));
        return;
    }
    const double bytes = double(QFileInfo(input).size());
    const double cat = BestTime({"cat", input.toStdString()}, 3);
    // Each time the best of three runs: on a virtual machine the first touch
    // of fresh memory, by the process or by the page cache, can cost more
    // than the work itself, and from run to run by half as much again.
    QString failure;
    QMap<QString, double> figures = RunEditor(benchBinary, input, saved, output, failure);
    for (int run = 1; run < 3; ++run) {
        const QMap<QString, double> next = RunEditor(benchBinary, input, saved, output, failure);
        for (auto it = next.begin(); it != next.end(); ++it) {
            const double best = figures.value(it.key(), -1);
            const bool faster = it.key().endsWith(QStringLiteral("_ms")) && it.value() >= 0 &&
                                (best < 0 || it.value() < best);
            if (faster || !figures.contains(it.key())) {
                figures[it.key()] = it.value();
            }
        }
    }
    // Nothing of the saves left to write back while dd is timed.
    sync();
    const double dd = BestTime({"dd", "if=" + saved.toStdString(), "of=" + copy.toStdString(),
                                "bs=1M", "conv=fsync", "status=none"},
                               1);
    const QString at = file.name + QStringLiteral(": ");
    const auto figure = [&figures](const char* name) { return figures.value(name, -1); };
    if (file.shape == FileShape::OneLine) {
        table.AddTime(at + QStringLiteral("open"), figure("open_ms"), -1, QString(), file.open);
    } else {
        table.AddTime(at + QStringLiteral("open"), figure("open_ms"), cat, QStringLiteral("cat"),
                      file.open);
    }
    if (!file.pageDown.isEmpty()) {
        table.AddTime(at + QStringLiteral("PgDn"), figure("pgdn_ms"), -1, {}, file.pageDown);
    }
    table.AddTime(at + QStringLiteral("Ctrl+End"), figure("ctrl_end_ms"), -1, {}, file.motion);
    table.AddTime(at + QStringLiteral("key at the end"), figure("key_end_ms"), -1, {}, file.key);
    table.AddTime(at + QStringLiteral("next key there"), figure("key_end_again_ms"), -1, {},
                  file.key);
    table.AddTime(at + QStringLiteral("Ctrl+Home"), figure("ctrl_home_ms"), -1, {}, file.motion);
    table.AddTime(at + QStringLiteral("key at the start"), figure("key_start_ms"), -1, {},
                  file.key);
    table.AddTime(at + QStringLiteral("next key there"), figure("key_start_again_ms"), -1, {},
                  file.key);
    table.AddTime(at + QStringLiteral("save"), figure("save_ms"), dd,
                  QStringLiteral("dd conv=fsync"), QStringLiteral("<= 1.3x"));
    table.AddMemory(at + QStringLiteral("peak memory"), figure("peak_bytes"), bytes, file.peak);
    table.AddMemory(at + QStringLiteral("steady memory"), figure("steady_bytes"), bytes,
                    file.shape == FileShape::OneLine ? QString() : QStringLiteral("<= 1.2x"));
    if (!failure.isEmpty()) {
        table.AddNote(at + QStringLiteral("failure"), failure);
    }
    for (const QString& path : {input, saved, copy, output}) {
        QFile::remove(path);
    }
}

} // namespace

void RunFileCases(const std::string& benchBinary, Table& table) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pero-bench-XXXXXX"));
    if (!folder.isValid()) {
        table.AddNote(QStringLiteral("file cases"), QStringLiteral("no temporary folder"));
        return;
    }
    for (const FileCase& file : FileCases) {
        const QString shortage = Shortage(file, folder.path());
        if (shortage.isEmpty()) {
            RunFileCase(file, benchBinary, QDir(folder.path()), table);
        } else {
            table.AddNote(file.name, shortage);
        }
    }
}
