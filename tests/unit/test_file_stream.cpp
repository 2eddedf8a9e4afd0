#include "document/files/TFileStream.h"
#include "file_fixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// A save goes out in writes that end at mebibytes of the file and starts
// the disk early; parts of any size, at any offset, still give exactly the
// bytes written, on both the rename path and the in-place one.
class FileStreamTest : public QObject {
    Q_OBJECT

private slots:
    void parts_across_mebibytes_arrive_whole_data();
    void parts_across_mebibytes_arrive_whole();
};

namespace {
constexpr qsizetype MiB = 1024 * 1024;

// Bytes that differ from one offset to the next, so that a lost, doubled or
// shifted piece shows.
QByteArray Numbered(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4093 + seed) & 0xff);
    return bytes;
}
} // namespace

void FileStreamTest::parts_across_mebibytes_arrive_whole_data() {
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QList<qsizetype>>("parts");
    const QList<qsizetype> odd{3, 2 * MiB + MiB / 2 + 1, MiB - 4, 1, 5 * MiB + 7};
    const QList<qsizetype> exact{MiB, 2 * MiB, MiB};
    QTest::newRow("rename, odd parts") << false << odd;
    QTest::newRow("rename, whole mebibytes") << false << exact;
    QTest::newRow("in place, odd parts") << true << odd;
    QTest::newRow("in place, whole mebibytes") << true << exact;
}

void FileStreamTest::parts_across_mebibytes_arrive_whole() {
    QFETCH(bool, hardLinked);
    QFETCH(QList<qsizetype>, parts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    WriteFile(target, Numbered(12 * MiB, 1));
    if (hardLinked)
        QVERIFY(::link(Local(target).constData(), Local(target + ".link").constData()) == 0);
    QByteArray expected;
    {
        TFileStream stream(Local(target), TFileStream::Mode::Create);
        for (int i = 0; i < parts.size(); ++i) {
            const QByteArray part = Numbered(parts[i], i + 2);
            stream.WriteBuffer(part.constData(), part.size());
            expected += part;
        }
        stream.Commit();
    }
    QCOMPARE(ReadFile(target), expected);
    if (hardLinked)
        QCOMPARE(ReadFile(target + ".link"), expected);
}

QTEST_APPLESS_MAIN(FileStreamTest)
#include "test_file_stream.moc"
