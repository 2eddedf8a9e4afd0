// A 1 GB text file goes through the text area and back byte for byte.
#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "memory_limits.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sys/statvfs.h>

namespace {
// 2^30 bytes is exactly 64 chunks, so a write loop that adds whole chunks ends on FileSize and not
// past it. The length check in the test relies on that.
constexpr qint64 FileSize = qint64(1) << 30;
constexpr qint64 Chunk = qint64(16) << 20;

// Takes the kernel's estimate in kB, found after the 13 characters of the label, and returns
// bytes. Without the file or the label there is no value, which the test treats as a reason to
// skip.
std::optional<qint64> AvailableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (QByteArray line; !(line = meminfo.readLine()).isEmpty();)
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return std::nullopt;
}

// f_bavail counts the blocks an unprivileged user may take, in units of f_frsize. A failed call
// gives 0, so the test skips.
qint64 FreeDisk(const QString& folder) {
    struct statvfs status {};
    if (statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return 0;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Lines of varying length with every byte value but NUL, CR and LF, each
// ended by CR LF: the text needs no change on loading.
QByteArray Pattern() {
    QByteArray pattern;
    for (int line = 0; pattern.size() < Chunk; ++line) {
        for (int i = 0; i < 40 + line % 97; ++i) {
            const char byte = char(1 + (line * 31 + i * 7) % 255);
            pattern += byte == '\r' || byte == '\n' ? 'x' : byte;
        }
        pattern += "\r\n";
    }
    // The loop ends 3 bytes past Chunk, so this cuts 5 bytes: the last CR LF and three characters
    // before it. With the new CR LF the pattern is exactly Chunk long. For another Chunk the cut
    // must not fall between a CR and its LF, or a lone CR would stay.
    pattern.truncate(Chunk - 2);
    return pattern + "\r\n";
}

bool SameFiles(const QString& a, const QString& b) {
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    // The sizes are equal by now, so both files run out together and testing the first is enough.
    while (!first.atEnd())
        if (first.read(Chunk) != second.read(Chunk))
            return false;
    return true;
}

} // namespace

class LargeRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void gigabyte_comes_back_byte_for_byte() {
        if (UnderAddressSanitizer())
            QSKIP("AddressSanitizer's shadow memory makes a 1 GB text several times larger");
        QTemporaryDir dir;
        const std::optional<qint64> memory = AvailableMemory();
        if (!memory || *memory < 4 * FileSize)
            QSKIP("needs 4 GB of available memory for a 1 GB text");
        if (FreeDisk(dir.path()) < 3 * FileSize)
            QSKIP("needs 3 GB of free disk for a 1 GB file and its copy");
        const QString source = dir.filePath(QStringLiteral("large.txt"));
        const QString copy = dir.filePath(QStringLiteral("copy.txt"));
        {
            // The inner block closes the file, which flushes it before the text area loads it.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray pattern = Pattern();
            for (qint64 written = 0; written < FileSize; written += pattern.size())
                QCOMPARE(file.write(pattern), qint64(pattern.size()));
        }
        TMemo memo;
        memo.Lines()->LoadFromFile(source);
        QCOMPARE(qint64(memo.TextLength()), FileSize);
        memo.Lines()->SaveToFile(copy);
        QVERIFY(SameFiles(source, copy));
    }
};

QTEST_MAIN(LargeRoundTrip)
#include "test_large_round_trip.moc"
