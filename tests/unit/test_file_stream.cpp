#include "document/files/NativeNames.h"
#include "document/files/StreamRead.h"
#include "document/files/TFileStream.h"
#include "file_fixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// A save goes out in writes that end at mebibytes of the file and starts
// the disk early; parts of any size, at any offset, still give exactly the
// bytes written, on both the rename path and the in-place one.
class FileStreamTest : public QObject {
    Q_OBJECT

private slots:
    void parts_across_mebibytes_arrive_whole_data();
    void parts_across_mebibytes_arrive_whole();
    void a_stream_that_stops_without_an_end_fails_data();
    void a_stream_that_stops_without_an_end_fails();
    void system_files_of_size_0_load_data();
    void system_files_of_size_0_load();
    void names_as_shown_find_their_bytes_data();
    void names_as_shown_find_their_bytes();
    void names_that_do_not_decode_are_found();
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

void FileStreamTest::a_stream_that_stops_without_an_end_fails_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("later");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("result");
    const QByteArray line("<6>a line\n");
    const QString failed = QStringLiteral("EReadError: Stream read error");
    QTest::newRow("nothing comes") << QByteArray() << QByteArray() << false << failed;
    QTest::newRow("some, then nothing") << line << QByteArray() << false << failed;
    QTest::newRow("some, then the end") << line << QByteArray() << true << QString();
    QTest::newRow("the end at once") << QByteArray() << QByteArray() << true << QString();
    QTest::newRow("more and the end while it waits") << line << line << true << QString();
}

// A FIFO stands in for /proc/kmsg: a file that waits for data that may
// never come. Read without blocking, it gives what it has, then fails when
// nothing more comes for a moment, unless its end came.
void FileStreamTest::a_stream_that_stops_without_an_end_fails() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, later);
    QFETCH(bool, ended);
    QFETCH(QString, result);
    const QString waiting = QStringLiteral("/proc/self/task/%1/wchan").arg(::gettid());
    int ends[2];
    QVERIFY(::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0);
    THandleStream stream(ends[0]);
    FileDescriptor writer(ends[1]);
    QCOMPARE(::write(writer.Get(), written.constData(), size_t(written.size())),
             ssize_t(written.size()));
    if (ended && later.isEmpty())
        writer.Close();
    std::atomic<bool> done = false;
    // Once the reader waits in poll, the rest comes.
    std::thread lateWriter([&] {
        if (later.isEmpty())
            return;
        while (!done && !ReadFile(waiting).contains("poll"))
            std::this_thread::yield();
        if (::write(writer.Get(), later.constData(), size_t(later.size())) == later.size())
            writer.Close();
    });
    QByteArray read;
    const QString failure = FailureOf([&] { read = ReadToEnd(stream, [](qint64) {}); });
    done = true;
    lateWriter.join();
    QCOMPARE(failure, result);
    if (result.isEmpty())
        QCOMPARE(read, written + later);
}

void FileStreamTest::system_files_of_size_0_load_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("cpuinfo") << QStringLiteral("/proc/cpuinfo") << QByteArray("processor");
    QTest::newRow("maps") << QStringLiteral("/proc/self/maps") << QByteArray();
    QTest::newRow("sys") << QStringLiteral("/sys/class/net/lo/address")
                         << QByteArray("00:00:00:00:00:00\n");
}

// What the system makes up as it is read loads as before.
void FileStreamTest::system_files_of_size_0_load() {
    QFETCH(QString, path);
    QFETCH(QByteArray, start);
    if (!QFile::exists(path))
        QSKIP("not on this system");
    TFileStream stream(Local(path), TFileStream::Mode::OpenRead);
    const QByteArray read = ReadToEnd(stream, [](qint64) {});
    QVERIFY(!read.isEmpty());
    QVERIFY2(read.startsWith(start), read.left(80).constData());
}

namespace {
// A folder of names that do not decode, and one that does but holds the
// character that stands for a byte that does not.
struct ByteNames {
    QTemporaryDir dir;
    QByteArray root = Local(dir.path());

    ByteNames() {
        for (const char* name : {"/caf\xe9.txt", "/twin\xe9", "/twin\xe8", "/lit\xef\xbf\xbd",
                                 "/.hidden\xe9", "/plain"})
            FileDescriptor(::open((root + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ::mkdir((root + "/d\xff").constData(), 0755);
    }
};
} // namespace

void FileStreamTest::names_as_shown_find_their_bytes_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("bytes");
    const QString unknown(QChar::ReplacementCharacter);
    QTest::newRow("a file") << "/caf" + unknown + ".txt" << QByteArray("/caf\xe9.txt");
    QTest::newRow("a new file in a folder")
        << "/d" + unknown + "/new.txt" << QByteArray("/d\xff/new.txt");
    QTest::newRow("two shown alike") << "/twin" + unknown << QByteArray("/twin\xef\xbf\xbd");
    QTest::newRow("the character itself") << "/lit" + unknown << QByteArray("/lit\xef\xbf\xbd");
    QTest::newRow("a new name") << "/new" + unknown << QByteArray("/new\xef\xbf\xbd");
    QTest::newRow("a plain name") << QStringLiteral("/plain") << QByteArray("/plain");
}

void FileStreamTest::names_as_shown_find_their_bytes() {
    QFETCH(QString, shown);
    QFETCH(QByteArray, bytes);
    const ByteNames names;
    QCOMPARE(NativeName(names.dir.path() + shown), names.root + bytes);
}

void FileStreamTest::names_that_do_not_decode_are_found() {
    const ByteNames names;
    for (const bool hidden : {false, true}) {
        QList<QByteArray> found = UndecodableEntries(names.root, hidden);
        std::sort(found.begin(), found.end());
        QList<QByteArray> expected{"caf\xe9.txt", "twin\xe8", "twin\xe9"};
        if (hidden)
            expected.prepend(".hidden\xe9");
        QCOMPARE(found, expected);
    }
}

QTEST_APPLESS_MAIN(FileStreamTest)
#include "test_file_stream.moc"
