/*
 * Runs the editor over generated files of several sizes and shapes and sets its figures against
 * targets and plain commands. Each chosen case first passes a check of free memory and disk, then
 * has its input written. After that cat, the editor in child processes, the keys measured to
 * pixels and dd take their turns, one after another so that they do not disturb each other. The
 * editor's printed lines become lists of runs by name, and these become the rows of the table. The
 * saved file links two steps: the editor writes it and dd copies it.
 */
#include "FileCases.h"

#include "BenchFiles.h"
#include "Memory.h"
#include "PixelKeys.h"
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 MB = 1000 * 1000;

// One row of the case list. The name is also what the choice of cases is matched against, and an
// empty target means that none is set.
struct FileCase {
    QString name;
    qint64 size;
    FileShape shape;
    // Targets, as text for the table.
    QString open, motion, pageDown, key, peak;
};

// Targets of the lines and of the single lines.
const QString LineOpen = QStringLiteral("<= 4x"), LineMotion = QStringLiteral("<= 20 ms"),
              LinePage = QStringLiteral("<= 10 ms"), LineKey = QStringLiteral("<= 5 ms");
const QString LongOpen = QStringLiteral("<= 1 s"), LongMotion = QStringLiteral("<= 50 ms"),
              LongPage = QStringLiteral("<= 10 ms"), LongKey = QStringLiteral("<= 5 ms");

// Has to stay below the target strings, which are initialised in the order they are written and
// copied from here. The fields after the shape are open, motion, page down, key and peak.
const FileCase FileCases[] = {
    {QStringLiteral("1 kB CR LF"), 1000, FileShape::CrLfLines, LineOpen, LineMotion, LinePage,
     LineKey, QString()},
    {QStringLiteral("1 MB CR LF"), 1 * MB, FileShape::CrLfLines, LineOpen, LineMotion, LinePage,
     LineKey, QStringLiteral("<= 1.3x")},
    {QStringLiteral("100 MB CR LF"), 100 * MB, FileShape::CrLfLines, LineOpen, LineMotion, LinePage,
     LineKey, QStringLiteral("<= 1.3x")},
    {QStringLiteral("100 MB LF"), 100 * MB, FileShape::LfLines, LineOpen, LineMotion, LinePage,
     LineKey, QStringLiteral("<= 2.1x")},
    {QStringLiteral("100 MB 1-3 char LF lines"), 100 * MB, FileShape::ShortLines,
     QStringLiteral("<= 200 ms"), LineMotion, LinePage, LineKey, QStringLiteral("<= 2x")},
    {QStringLiteral("20 MB one line, words"), 20 * MB, FileShape::OneLine, LongOpen, LongMotion,
     LongPage, LongKey, QString()},
    {QStringLiteral("20 MB one line, JSON"), 20 * MB, FileShape::JsonLine, LongOpen, LongMotion,
     LongPage, LongKey, QString()},
    {QStringLiteral("20 MB one line, CJK"), 20 * MB, FileShape::CjkLine, LongOpen, LongMotion,
     LongPage, LongKey, QString()},
    {QStringLiteral("20 MB one line, Arabic"), 20 * MB, FileShape::ArabicLine, LongOpen, LongMotion,
     LongPage, LongKey, QString()},
    {QStringLiteral("20 MB one line, Devanagari"), 20 * MB, FileShape::DevanagariLine, LongOpen,
     LongMotion, LongPage, LongKey, QString()},
    {QStringLiteral("20 MB one line, mixed"), 20 * MB, FileShape::MixedLine, LongOpen, LongMotion,
     LongPage, LongKey, QString()},
    {QStringLiteral("1 GB CR LF"), 1000 * MB, FileShape::CrLfLines, LineOpen, LineMotion, LinePage,
     LineKey, QStringLiteral("<= 1.3x")},
};

// Each figure is the median of this many runs, with their spread: on a
// virtual machine the first touch of fresh memory, by the process or by the
// page cache, can cost more than the work itself, and from run to run by half
// as much again.
constexpr int EditorRuns = 5;
// Timed runs only; the warm-up in CommandTimes comes on top, so each command runs six times.
constexpr int CommandRuns = 5;

// Every run of a command; a warm-up run first brings the file into the page
// cache.
Runs CommandTimes(const std::vector<std::string>& argv, int runs) {
    // This time is thrown away.
    TimeCommand(argv);
    Runs times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(TimeCommand(argv));
    }
    return times;
}

// The "name value" lines the editor side printed; failures as "failure".
QMap<QString, double> RunEditor(const std::string& benchBinary, const QString& file,
                                const QString& save, const QString& output, QString& failure) {
    // Writes out what the run before left in the page cache, so that it does not slow this one.
    sync();
    Child editor({benchBinary, "--editor", file.toStdString(), save.toStdString()},
                 {"QT_QPA_PLATFORM=offscreen"}, QFile::encodeName(output).constData());
    if (editor.Wait() != 0) {
        // Does not return: the figures printed before the end are still read below. A "failure"
        // line found there replaces this text with the editor's own message.
        failure = QStringLiteral("the editor side did not finish");
    }
    QMap<QString, double> figures;
    QFile lines(output);
    if (lines.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : lines.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            // Has to be tested first, since such a line has a space as well and would be stored as
            // a figure named "failure" with the value 0. In "failure disk full" the space is at 7,
            // so the message starts at 8.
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
    // For 100 MB this asks for 400 + 512 = 912 MB of memory and 300 + 100 = 400 MB of disk. The
    // factor 3 covers the input, the saved file and dd's copy, which lie in the folder together.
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

using Figures = QMap<QString, Runs>;

// Every run's figures, by name.
Figures RunEditorRuns(const std::string& benchBinary, const QString& input, const QString& saved,
                      const QString& output, QString& failure) {
    Figures figures;
    for (int run = 0; run < EditorRuns; ++run) {
        // failure is passed on from run to run and never cleared, so one failed run stays visible
        // after later good ones, and the last message wins.
        const QMap<QString, double> next = RunEditor(benchBinary, input, saved, output, failure);
        for (auto it = next.begin(); it != next.end(); ++it) {
            // A run that stopped early adds only the figures it printed, so the lists can differ
            // in length. Steps that failed are in them as -1.
            figures[it.key()].push_back(it.value());
        }
    }
    return figures;
}

void AddPixelRows(const QString& at, const FileCase& file, const PixelFigures& pixels,
                  Table& table) {
    // One note takes the place of all the pixel rows.
    if (!pixels.problem.isEmpty()) {
        table.AddNote(at + QStringLiteral("keys to pixels"), pixels.problem);
        return;
    }
    const auto runs = [&pixels](const char* name) { return pixels.runs.value(name); };
    const QString suffix = QStringLiteral(", to pixels");
    table.AddTime(at + QStringLiteral("PgDn") + suffix, runs("pgdn_ms"), {}, {}, file.pageDown);
    // The first Ctrl+End comes from the top of the file as opened, the others
    // after a key at the start, past which the known rows are kept.
    const Runs ends = runs("ctrl_end_ms");
    // Five runs split into the first one and the other four. With no runs the minimum is 0, both
    // parts are empty, and the iterator does not step past the end.
    const auto first = ends.begin() + std::min<qsizetype>(1, qsizetype(ends.size()));
    table.AddTime(at + QStringLiteral("Ctrl+End from the top as opened") + suffix,
                  Runs(ends.begin(), first), {}, {}, file.motion);
    table.AddTime(at + QStringLiteral("Ctrl+End after a key at the start") + suffix,
                  Runs(first, ends.end()), {}, {}, file.motion);
    table.AddTime(at + QStringLiteral("key at the end") + suffix, runs("key_end_ms"), {}, {},
                  file.key);
    table.AddTime(at + QStringLiteral("next key there") + suffix, runs("key_end_again_ms"), {}, {},
                  file.key);
    table.AddTime(at + QStringLiteral("Ctrl+Home") + suffix, runs("ctrl_home_ms"), {}, {},
                  file.motion);
    table.AddTime(at + QStringLiteral("key at the start") + suffix, runs("key_start_ms"), {}, {},
                  file.key);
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
    // The size on disk, not the size asked for, because the writer stops at a whole line. Lines of
    // 80 characters with CR LF take 82 bytes, so the 1000-byte case holds 12 of them, 984 bytes.
    const double bytes = double(QFileInfo(input).size());
    // Timed before the editor starts, so the input is already in the page cache for both and
    // reading from the disk is in neither figure.
    const Runs cat = CommandTimes({"cat", input.toStdString()}, CommandRuns);
    QString failure;
    const Figures figures = RunEditorRuns(benchBinary, input, saved, output, failure);
    const PixelFigures pixels = MeasureKeysToPixels(benchBinary, input);
    // Nothing of the saves left to write back while dd is timed.
    sync();
    // Copies the file the editor last saved, so both sides write the same amount. conv=fsync makes
    // dd wait until the data is on the disk.
    const Runs dd = CommandTimes({"dd", "if=" + saved.toStdString(), "of=" + copy.toStdString(),
                                  "bs=1M", "conv=fsync", "status=none"},
                                 CommandRuns);
    const QString at = file.name + QStringLiteral(": ");
    const auto runs = [&figures](const char* name) { return figures.value(name); };
    // The target's last letter chooses the kind of row: "<= 4x" is a ratio and needs cat's times
    // as its reference, while "<= 1 s" and "<= 200 ms" stand alone.
    if (file.open.endsWith(QLatin1Char('x'))) {
        table.AddTime(at + QStringLiteral("open"), runs("open_ms"), cat, QStringLiteral("cat"),
                      file.open);
    } else {
        table.AddTime(at + QStringLiteral("open"), runs("open_ms"), {}, {}, file.open);
    }
    table.AddTime(at + QStringLiteral("PgDn"), runs("pgdn_ms"), {}, {}, file.pageDown);
    table.AddTime(at + QStringLiteral("Ctrl+End"), runs("ctrl_end_ms"), {}, {}, file.motion);
    table.AddTime(at + QStringLiteral("key at the end"), runs("key_end_ms"), {}, {}, file.key);
    table.AddTime(at + QStringLiteral("next key there"), runs("key_end_again_ms"), {}, {},
                  file.key);
    table.AddTime(at + QStringLiteral("Ctrl+Home"), runs("ctrl_home_ms"), {}, {}, file.motion);
    table.AddTime(at + QStringLiteral("key at the start"), runs("key_start_ms"), {}, {}, file.key);
    table.AddTime(at + QStringLiteral("next key there"), runs("key_start_again_ms"), {}, {},
                  file.key);
    AddPixelRows(at, file, pixels, table);
    table.AddTime(at + QStringLiteral("save"), runs("save_ms"), dd, QStringLiteral("dd conv=fsync"),
                  QStringLiteral("<= 1.3x"));
    table.AddMemory(at + QStringLiteral("peak memory"), runs("peak_bytes"), bytes, file.peak);
    // Only the 80-character lines from 1 MB up have a steady target. The 1 kB case falls out by
    // its size, the short and the single lines by their shape.
    const bool lines =
        (file.shape == FileShape::CrLfLines || file.shape == FileShape::LfLines) && file.size >= MB;
    table.AddMemory(at + QStringLiteral("steady memory"), runs("steady_bytes"), bytes,
                    lines ? QStringLiteral("<= 1.2x") : QString());
    // Added after the rows, so the figures that did come in are shown along with the reason for
    // the gaps.
    if (!failure.isEmpty()) {
        table.AddNote(at + QStringLiteral("failure"), failure);
    }
    // The next case counts the free disk anew, and the 1 GB case alone can leave about 3 GB here.
    for (const QString& path : {input, saved, copy, output}) {
        QFile::remove(path);
    }
}

} // namespace

void RunFileCases(const std::string& benchBinary, const QStringList& only, Table& table) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pero-bench-XXXXXX"));
    if (!folder.isValid()) {
        table.AddNote(QStringLiteral("file cases"), QStringLiteral("no temporary folder"));
        return;
    }
    for (const FileCase& file : FileCases) {
        // A case that was not chosen leaves no row and no note, unlike one that is short of memory
        // or disk.
        if (!Chosen(file.name, only)) {
            continue;
        }
        // Checked right before each case and not once for all, as the need grows with the size and
        // the free amounts change while the suite runs.
        const QString shortage = Shortage(file, folder.path());
        if (shortage.isEmpty()) {
            RunFileCase(file, benchBinary, QDir(folder.path()), table);
        } else {
            table.AddNote(file.name, shortage);
        }
    }
}
