// Failures of the system calls under a load or a save that are rare on a
// healthy disk: each must reach the user as the failure of the load or the
// save, never pass as a success.

#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "document/files/FileReplacement.h"
#include "document/files/LockedOpen.h"
#include "document/files/TFileStream.h"
#include "document/text/TextBuffer.h"
#include "file_fixture.h"
#include "memo_text.h"
#include "privileges.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A stream over bytes in memory whose seek back from its end does not get
// there: it stays at the end and reports `back`.
class StuckStream : public TStream {
public:
    StuckStream(QByteArray bytes, qint64 back) : bytes_(std::move(bytes)), back_(back) {}

    qint64 Read(void* buffer, qint64 count) override {
        const qint64 moved = qMin(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.constData() + position_, size_t(moved));
        position_ += moved;
        return moved;
    }
    qint64 Write(const void*, qint64) override { return -1; }
    qint64 Seek(qint64 offset, Origin origin) override {
        if (origin == Origin::Beginning && position_ == bytes_.size())
            return back_;
        position_ = origin == Origin::End       ? bytes_.size() + offset
                    : origin == Origin::Current ? position_ + offset
                                                : offset;
        return position_;
    }

private:
    QByteArray bytes_;
    qint64 back_;
    qint64 position_ = 0;
};
} // namespace

class FileFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void a_stream_that_cannot_seek_back_fails_the_load_data();
    void a_stream_that_cannot_seek_back_fails_the_load();
    void a_folder_that_cannot_be_flushed_fails_the_save_data();
    void a_folder_that_cannot_be_flushed_fails_the_save();
    void a_reserve_that_cannot_put_the_file_back_fails_data();
    void a_reserve_that_cannot_put_the_file_back_fails();
    void a_locked_open_blocks_again_and_holds_the_lock_data();
    void a_locked_open_blocks_again_and_holds_the_lock();
    void a_file_swapped_for_a_fifo_is_refused_at_once_data();
    void a_file_swapped_for_a_fifo_is_refused_at_once();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QStringList Entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TMemo> memo_;
};

void FileFailuresTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    memo_ = std::make_unique<TMemo>();
}

void FileFailuresTest::a_stream_that_cannot_seek_back_fails_the_load_data() {
    QTest::addColumn<qint64>("back");
    QTest::newRow("the seek fails") << qint64(-1);
    QTest::newRow("the seek stays at the end") << qint64(9);
}

// Read on from the end, the stream would give an empty text.
void FileFailuresTest::a_stream_that_cannot_seek_back_fails_the_load() {
    QFETCH(qint64, back);
    memo_->SetText("kept");
    StuckStream stream("some\r\ntext", back);
    QCOMPARE(FailureOf([&] { memo_->Lines()->LoadFromStream(stream); }),
             QStringLiteral("EReadError: Stream read error"));
    QCOMPARE(WholeText(*memo_), QByteArray("kept"));
}

void FileFailuresTest::a_folder_that_cannot_be_flushed_fails_the_save_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("a new file") << false;
    QTest::newRow("a file replaced") << true;
}

// A folder the user may write to but not read cannot be opened to be
// flushed, so the rename into it is not yet safe from a crash. The new
// content is in place by then and no temporary file stays.
void FileFailuresTest::a_folder_that_cannot_be_flushed_fails_the_save() {
    QFETCH(bool, existing);
    if (::geteuid() == 0)
        SKIP_UNLESS_SECOND_USER();
    const QString folder = Path("drop");
    const QString file = folder + "/file";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(Local(dir_->path()).constData(), 0755) == 0);
    if (existing) {
        WriteFile(file, "old");
        if (::geteuid() == 0)
            QVERIFY(::chown(Local(file).constData(), Nobody, NoGroup) == 0);
    }
    QVERIFY(::chmod(Local(folder).constData(), 0333) == 0);
    memo_->SetText("new\r\ntext");
    TMemoStrings* lines = memo_->Lines();
    // Root may open any folder, so the save runs as the unprivileged user.
    const auto save = [&] { return FailureOf([&] { lines->SaveToFile(file); }).toUtf8(); };
    const QByteArray failure = ::geteuid() == 0 ? AsNobody(save).output : save();
    QVERIFY(::chmod(Local(folder).constData(), 0755) == 0);
    QCOMPARE(failure, QByteArray("EWriteError: Stream write error"));
    QCOMPARE(ReadFile(file), QByteArray("new\r\ntext"));
    QCOMPARE(Entries(folder), QStringList({"file"}));
}

void FileFailuresTest::a_reserve_that_cannot_put_the_file_back_fails_data() {
    QTest::addColumn<bool>("grown");
    // Neither reserved nor looked at: fstat fails.
    QTest::newRow("no descriptor") << false;
    // Open only for reading: the reserve fails, and so does the cut back to
    // the size the file had when the save began.
    QTest::newRow("a descriptor that cannot write") << true;
}

// A file of two names is written in place; when its reserve fails and the
// file cannot be shown to be as it was, the save must not go on as if it
// merely ran out of room.
void FileFailuresTest::a_reserve_that_cannot_put_the_file_back_fails() {
    QFETCH(bool, grown);
    WriteFile(Path("one"), "old");
    QVERIFY(::link(Local(Path("one")).constData(), Local(Path("two")).constData()) == 0);
    FileReplacement replacement(Local(Path("one")));
    const FileDescriptor output = replacement.TakeOutput();
    QVERIFY(output);
    FileDescriptor reader;
    if (grown) {
        WriteFile(Path("one"), "old and more");
        reader = FileDescriptor(::open(Local(Path("one")).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(reader);
    }
    QCOMPARE(FailureOf([&] { replacement.Reserve(reader.Get(), 1 << 20); }),
             QStringLiteral("EWriteError: Stream write error"));
}

void FileFailuresTest::a_locked_open_blocks_again_and_holds_the_lock_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("lock");
    QTest::newRow("for reading") << (O_RDONLY | O_CLOEXEC) << LOCK_SH;
    QTest::newRow("for writing in place") << (O_WRONLY | O_CLOEXEC) << LOCK_EX;
}

void FileFailuresTest::a_locked_open_blocks_again_and_holds_the_lock() {
    QFETCH(int, flags);
    QFETCH(int, lock);
    WriteFile(Path("file"), "text");
    const QByteArray name = Local(Path("file"));
    struct stat kind {};
    QVERIFY(::stat(name.constData(), &kind) == 0);
    const LockedFile file = OpenLocked(name, kind, flags, lock);
    QCOMPARE(file.error, 0);
    QVERIFY(file.fd);
    QCOMPARE(file.status.st_ino, kind.st_ino);
    QCOMPARE(::fcntl(file.fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    const FileDescriptor other(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(::flock(other.Get(), LOCK_EX | LOCK_NB) != 0);
    QCOMPARE(errno, EWOULDBLOCK);
}

void FileFailuresTest::a_file_swapped_for_a_fifo_is_refused_at_once_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("lock");
    QTest::addColumn<int>("error");
    // Opened without waiting for a writer, then found to be no regular file.
    QTest::newRow("for reading") << (O_RDONLY | O_CLOEXEC) << LOCK_SH << EOPNOTSUPP;
    // Without a reader a FIFO refuses a writer that does not wait.
    QTest::newRow("for writing in place") << (O_WRONLY | O_CLOEXEC) << LOCK_EX << ENXIO;
}

// What was a regular file when looked at is a FIFO by the time it is opened.
void FileFailuresTest::a_file_swapped_for_a_fifo_is_refused_at_once() {
    QFETCH(int, flags);
    QFETCH(int, lock);
    QFETCH(int, error);
    WriteFile(Path("file"), "text");
    const QByteArray name = Local(Path("file"));
    struct stat kind {};
    QVERIFY(::stat(name.constData(), &kind) == 0);
    QVERIFY(::unlink(name.constData()) == 0);
    QVERIFY(::mkfifo(name.constData(), 0644) == 0);
    const LockedFile file = OpenLocked(name, kind, flags, lock);
    QCOMPARE(file.error, error);
    QVERIFY(!file.fd);
}

QTEST_MAIN(FileFailuresTest)
#include "test_file_failures.moc"
