/*
 * Loads and saves text through the Lines() of a TMemo and compares the resulting text, file bytes,
 * messages and disk state with what is expected. Files live in a temporary folder that init makes
 * anew together with the memo, while two in-memory streams stand in for files whose size or speed
 * a real disk could not be told to show. Errors are caught as text of the form "class: message".
 * Tests of ownership and rights run part of their work as an unprivileged user in a child process,
 * and skip themselves where the machine does not allow that.
 */
#include "app/ErrorText.h"
#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "document/files/FileErrors.h"
#include "document/files/ParallelRead.h"
#include "document/files/TFileStream.h"
#include "file_fixture.h"
#include "memo_text.h"
#include "privileges.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Runs setfacl or getfacl; what it wrote, or "<failed>".
QByteArray AclTool(const QString& tool, const QStringList& arguments) {
    // A tool that does not start, runs longer than 30 seconds, crashes or exits with a code other
    // than 0 gives the same "<failed>", so a caller needs just one comparison to decide whether to
    // skip.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return "<failed>";
    return process.readAllStandardOutput();
}

QByteArray Attribute(const QString& path, const char* name) {
    QByteArray value(256, Qt::Uninitialized);
    const ssize_t size =
        ::getxattr(Local(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray("<none>") : value.left(size);
}

// What work raised, run in a child process as the unprivileged user.
QString FailureAsNobody(const std::function<void()>& work) {
    // The message crosses from the child to this process as bytes, hence the way to UTF-8 and
    // back. An empty result means that the work raised nothing. What the work changes in the
    // child's memory is not seen here, so callers check the disk afterwards and not the memo.
    return QString::fromUtf8(AsNobody([&] { return FailureOf(work).toUtf8(); }).output);
}

// A stream over bytes in memory that moves at most `chunk` bytes a call and
// may report a size other than its content's, as a growing or shrinking
// file does.
class MemoryStream : public TStream {
public:
    // The reported size is kept apart from the bytes and is never compared with them; that is what
    // lets a test claim 10 or 900000 for the same content.
    MemoryStream(QByteArray bytes, qint64 reportedSize, qint64 chunk)
        : bytes_(std::move(bytes)), reportedSize_(reportedSize), chunk_(chunk) {}

    qint64 Read(void* buffer, qint64 count) override {
        if (failRead)
            return -1;
        // The smallest of the request, the chunk and what is left decides how much moves. At the
        // end of the content what is left is 0, so the call returns 0, which is how a reader
        // learns of the real end whatever size was reported.
        const qint64 moved = std::min({count, chunk_, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.constData() + position_, size_t(moved));
        position_ += moved;
        return moved;
    }
    qint64 Write(const void* buffer, qint64 count) override {
        // Counts calls, not bytes, so even a call with a count of 0 would show. Bytes are appended
        // at the end whatever the position is, and the result tells the caller how many of them
        // were taken.
        ++writes;
        bytes_.append(static_cast<const char*>(buffer), qMin(count, chunk_));
        return qMin(count, chunk_);
    }
    qint64 Seek(qint64 offset, Origin origin) override {
        // Asking for the end reports a size but leaves the position where it was and ignores the
        // offset. A caller can measure the stream before or between reads without losing its
        // place.
        if (origin == Origin::End)
            return reportedSize_;
        position_ = origin == Origin::Current ? position_ + offset : offset;
        return position_;
    }
    const QByteArray& Bytes() const { return bytes_; }

    bool failRead = false;
    int writes = 0;

private:
    QByteArray bytes_;
    qint64 reportedSize_;
    qint64 chunk_;
    qint64 position_ = 0;
};

} // namespace

class MemoStringsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files or the text that an earlier one left.
    void init();
    void loads_and_saves_bytes_data();
    void loads_and_saves_bytes();
    void reads_to_the_real_end_data();
    void reads_to_the_real_end();
    void a_writer_that_never_stops_cannot_keep_the_load_going();
    void large_files_are_read_whole_in_parts();
    void open_failures_name_the_full_path_and_reason_data();
    void open_failures_name_the_full_path_and_reason();
    void reads_files_of_reported_size_zero();
    void create_failures_leave_the_disk_untouched();
    void permission_failures_as_unprivileged_user();
    void writes_in_place_where_no_temporary_file_can_be_made();
    void writes_in_place_where_the_owner_cannot_be_kept_data();
    void writes_in_place_where_the_owner_cannot_be_kept();
    void writes_in_place_where_no_room_can_be_reserved_data();
    void writes_in_place_where_no_room_can_be_reserved();
    void links_that_lead_nowhere_data();
    void links_that_lead_nowhere();
    void keeps_links_and_permission_bits();
    void keeps_the_owner_of_another_users_file_data();
    void keeps_the_owner_of_another_users_file();
    void keeps_the_acl_and_user_attributes_data();
    void keeps_the_acl_and_user_attributes();
    void new_file_gets_default_permissions();
    void advisory_locks_map_sharing();
    void equal_text_leaves_the_text_area_untouched();
    void text_beyond_capacity_is_refused_at_once();
    void failed_read_keeps_the_text();
    void save_writes_exactly_the_text();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    // Hidden names are listed as well, so a temporary file left behind by a save makes a
    // comparison with the expected names fail. The list comes sorted by name, and the expected
    // lists are written in that order.
    QStringList Entries() const {
        // System lists links that end nowhere as well.
        return QDir(dir_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Replacing the pointer in init destroys the previous folder object, which removes that folder
    // with its content.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TMemo> memo_;
};

void MemoStringsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    memo_ = std::make_unique<TMemo>();
}

void MemoStringsTest::loads_and_saves_bytes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    const auto row = [](const char* name, const QByteArray& file, const QByteArray& text) {
        QTest::newRow(name) << file << text;
    };
    // The rows fix one rule: CR LF is one line break, and a CR or LF outside such a pair is a
    // break of its own; each becomes CR LF. So CR CR LF is a lone CR and then a pair, two breaks,
    // and LF CR is two lone ones.
    row("lf", "a\nb", "a\r\nb");
    row("cr lf round-trips", "one\r\ntwo\r\n", "one\r\ntwo\r\n");
    row("lone cr at the end", "a\r", "a\r\n");
    row("lf cr", "a\n\rb", "a\r\n\r\nb");
    row("cr cr lf", "a\r\r\nb", "a\r\n\r\nb");
    row("cr lf lf", "a\r\n\nb", "a\r\n\r\nb");
    // The length is given because a plain literal would end at its NUL when converted. The four
    // bytes are a, NUL, LF and b, and just the first of them reaches the text.
    row("nul ends the text", QByteArray("a\0\nb", 4), "a");
    row("nul first", QByteArray("\0abc", 4), "");
    // No decoding takes place: the two bytes of the mark are kept as they are, then comes the
    // letter a, and the zero byte that is its upper half ends the text after three bytes. The
    // literals are split because a hex escape takes in every hex digit that follows, and a is one.
    row("utf-16 with mark",
        QByteArray("\xff\xfe"
                   "a\0b\0",
                   6),
        "\xff\xfe"
        "a");
    row("utf-8 mark kept", "\xef\xbb\xbfhi\n", "\xef\xbb\xbfhi\r\n");
    // Bytes that are not valid UTF-8 pass through unchanged, with no replacement characters; just
    // the LF in their midst turns into CR LF.
    row("invalid utf-8 kept", "\xc3\x28\xa0\xa1\xff\n\xfe", "\xc3\x28\xa0\xa1\xff\r\n\xfe");
    row("byte 26 is a character",
        "a\x1a"
        "b\x1a",
        "a\x1a"
        "b\x1a");
    row("empty", "", "");
}

void MemoStringsTest::loads_and_saves_bytes() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    WriteFile(Path("in"), file);
    // This file is longer than the text of each row, so a save that wrote over its start without
    // cutting the rest would leave a tail of x behind.
    WriteFile(Path("longer"), QByteArray(4096, 'x'));
    // With a text already there, the rows that expect an empty result show that the load replaced
    // it, and not merely that nothing happened.
    memo_->SetText("old");
    memo_->Lines()->LoadFromFile(Path("in"));
    QCOMPARE(WholeText(*memo_), text);
    memo_->Lines()->SaveToFile(Path("out"));
    memo_->Lines()->SaveToFile(Path("longer"));
    QCOMPARE(ReadFile(Path("out")), text);
    QCOMPARE(ReadFile(Path("longer")), text);
    QCOMPARE(Entries(), QStringList({"in", "longer", "out"}));
}

void MemoStringsTest::reads_to_the_real_end_data() {
    QTest::addColumn<qint64>("reportedSize");
    QTest::addColumn<qint64>("chunk");
    QTest::newRow("exact size, short reads") << qint64(200000) << qint64(999);
    QTest::newRow("grew after measuring") << qint64(10) << qint64(1 << 20);
    QTest::newRow("size unknown") << qint64(0) << qint64(4096);
    QTest::newRow("shrank after measuring") << qint64(900000) << qint64(70000);
}

void MemoStringsTest::reads_to_the_real_end() {
    QFETCH(qint64, reportedSize);
    QFETCH(qint64, chunk);
    QByteArray content;
    // Each line ends in CR LF already, so loading changes no byte and the text can be compared
    // with the content directly.
    for (int line = 0; content.size() < 200000; ++line)
        content += QByteArray::number(line) + "\r\n";
    // The reported size may serve as a first guess but must not decide the outcome. With 10
    // reported the load has to go on past it, with 0 it has no guess at all, and with 900000 it
    // has to stop at the read that returns 0 and drop the room it did not fill.
    MemoryStream stream(content, reportedSize, chunk);
    memo_->Lines()->LoadFromStream(stream);
    QCOMPARE(WholeText(*memo_), content);
}

// A file another program appends to without end: each look at its size finds
// it longer. The load stops at the size it had once the measured part was in.
class EndlessStream : public TStream {
public:
    // Each request is met in full and none returns 0, so a load that read until the end of the
    // data would never return.
    qint64 Read(void* buffer, qint64 count) override {
        std::memset(buffer, 'x', size_t(count));
        position_ += count;
        return count;
    }
    qint64 Write(const void*, qint64) override { return -1; }
    qint64 Seek(qint64 offset, Origin origin) override {
        if (origin == Origin::End) {
            // The size grows only when it is asked for: the first look gives 1000000 and the
            // second 2000000. The test's expected length of 2000000 therefore also says that the
            // load looks twice; a third look that it followed would give 3000000.
            size_ += 1000000;
            return size_;
        }
        position_ = origin == Origin::Current ? position_ + offset : offset;
        return position_;
    }

private:
    qint64 position_ = 0;
    qint64 size_ = 0;
};

void MemoStringsTest::a_writer_that_never_stops_cannot_keep_the_load_going() {
    EndlessStream stream;
    memo_->Lines()->LoadFromStream(stream);
    QCOMPARE(memo_->TextLength(), qsizetype(2000000));
}

// Large enough to be read on several threads: each part lands in its place,
// from where the stream stood, and the text still ends at its first NUL.
void MemoStringsTest::large_files_are_read_whole_in_parts() {
    QByteArray content;
    for (int line = 0; content.size() < 40 * 1024 * 1024; ++line)
        content += QByteArray::number(line) + " lines of text\r\n";
    // The NUL lies beyond 30 MiB in a content of at least 40 MiB, so data after it is read too and
    // must be left out of the text. As the load starts at byte 3, the text is the bytes from 3 up
    // to the NUL, which is nul - 3 of them.
    const qsizetype nul = 30 * 1024 * 1024 + 5;
    content[nul] = '\0';
    WriteFile(Path("large"), content);
    TFileStream stream(Local(Path("large")), TFileStream::Mode::OpenRead);
    QCOMPARE(stream.Seek(3, TStream::Origin::Beginning), qint64(3));
    memo_->Lines()->LoadFromStream(stream);
    QCOMPARE(memo_->TextLength(), nul - 3);
    QVERIFY(WholeText(*memo_) == QByteArrayView(content).sliced(3, nul - 3));

    // A file that ended sooner than measured gives what it had.
    QByteArray buffer(content.size() + (20 << 20), Qt::Uninitialized);
    // Asks for 20 MiB more than the file holds. The result has to be the count of bytes really
    // read, not the count asked for, and the bytes must start at the beginning of the file
    // although the stream's own position has moved on.
    QCOMPARE(ReadFileInParallel(stream.Handle(), 0, buffer.data(), buffer.size()),
             qint64(content.size()));
    QVERIFY(buffer.startsWith(content));
}

void MemoStringsTest::open_failures_name_the_full_path_and_reason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.txt"
                                  << "missing.txt"
                                  << "No such file or directory";
    QTest::newRow("relative, cleaned") << "./sub/../missing.txt"
                                       << "missing.txt"
                                       << "No such file or directory";
    QTest::newRow("missing folder") << "nope/x.txt"
                                    << "nope/x.txt"
                                    << "No such file or directory";
    // Linux lets a folder be opened for reading, so this reason does not come from a plain
    // read-only open; the load has to notice the folder by other means and still report it as a
    // failure to open.
    QTest::newRow("folder") << "sub"
                            << "sub"
                            << "Is a directory";
    QTest::newRow("file as folder") << "plain/x"
                                    << "plain/x"
                                    << "Not a directory";
}

void MemoStringsTest::open_failures_name_the_full_path_and_reason() {
    QFETCH(QString, name);
    QFETCH(QString, fullPath);
    QFETCH(QString, reason);
    QDir(dir_->path()).mkdir("sub");
    WriteFile(Path("plain"), "p");
    memo_->SetText("kept");
    // The relative names in the rows need the temporary folder as the current one. It is set back
    // before the comparison, since a failing QCOMPARE returns from the function at once and would
    // leave the whole process in a folder that is soon removed.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    const QString message = FailureOf([&] { memo_->Lines()->LoadFromFile(name); });
    QDir::setCurrent(previous);
    QCOMPARE(
        message,
        QStringLiteral("EFOpenError: Cannot open file \"%1\". %2").arg(Path(fullPath), reason));
    QCOMPARE(WholeText(*memo_), QByteArray("kept"));
}

void MemoStringsTest::reads_files_of_reported_size_zero() {
    // Files under /proc report a size of 0 and still have content, so a load that trusted the size
    // would give an empty text. This line makes sure that the file chosen really is of that kind.
    // Its lines end in LF, hence the CR LF expected before State.
    QCOMPARE(Status("/proc/self/status").st_size, 0);
    memo_->Lines()->LoadFromFile("/proc/self/status");
    QVERIFY(WholeText(*memo_).startsWith("Name:"));
    QVERIFY(WholeText(*memo_).contains("\r\nState:"));
}

void MemoStringsTest::create_failures_leave_the_disk_untouched() {
    QDir(dir_->path()).mkdir("sub");
    memo_->SetText("new");
    const auto failure = [&](const QString& name) {
        return FailureOf([&] { memo_->Lines()->SaveToFile(name); });
    };
    QCOMPARE(failure(Path("nope/x.txt")),
             QStringLiteral("EFCreateError: Cannot create file \"%1\". No such file or directory")
                 .arg(Path("nope/x.txt")));
    QCOMPARE(failure(Path("sub")),
             QStringLiteral("EFCreateError: Cannot create file \"%1\". Is a directory")
                 .arg(Path("sub")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    const QString unnamed = failure(QString());
    QDir::setCurrent(previous);
    // The path named for an empty file name is left open here; just the class of the error and the
    // reason at the end are fixed.
    QVERIFY2(unnamed.startsWith(QStringLiteral("EFCreateError: ")) &&
                 unnamed.endsWith(QStringLiteral("\". No such file or directory")),
             qPrintable(unnamed));
    // None of the three failed saves may leave a file behind, neither in the folder nor, as the
    // next line checks, inside the folder whose name was used as a file name.
    QCOMPARE(Entries(), QStringList({"sub"}));
    QVERIFY(QDir(Path("sub")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void MemoStringsTest::permission_failures_as_unprivileged_user() {
    SKIP_UNLESS_SECOND_USER();
    ::chmod(Local(dir_->path()).constData(), 0777);
    // The folder is open to everyone, so the user could make a new file here and rename it over
    // this one. The refusal must come from the file's own mode: it belongs to that user, but 0444
    // gives no right to write.
    WriteFile(Path("read-only"), "old");
    QVERIFY(::chown(Local(Path("read-only")).constData(), Nobody, NoGroup) == 0);
    ::chmod(Local(Path("read-only")).constData(), 0444);
    WriteFile(Path("private"), "secret");
    ::chmod(Local(Path("private")).constData(), 0600);
    memo_->SetText("new");
    TMemoStrings* lines = memo_->Lines();
    QCOMPARE(FailureAsNobody([&] { lines->SaveToFile(Path("read-only")); }),
             QStringLiteral("EFCreateError: Cannot create file \"%1\". Permission denied")
                 .arg(Path("read-only")));
    QCOMPARE(FailureAsNobody([&] { lines->LoadFromFile(Path("private")); }),
             QStringLiteral("EFOpenError: Cannot open file \"%1\". Permission denied")
                 .arg(Path("private")));
    QCOMPARE(
        FailureAsNobody([&] { lines->SaveToFile("/proc/version"); }),
        QStringLiteral("EFCreateError: Cannot create file \"/proc/version\". Permission denied"));
    QCOMPARE(ReadFile(Path("read-only")), QByteArray("old"));
    QCOMPARE(Entries(), QStringList({"private", "read-only"}));
}

// The folder belongs to someone else, the file to the user saving it.
void MemoStringsTest::writes_in_place_where_no_temporary_file_can_be_made() {
    SKIP_UNLESS_SECOND_USER();
    ::chmod(Local(dir_->path()).constData(), 0755);
    // The old content of 100 bytes is longer than the new text of 10, so writing in place also has
    // to cut the file, or a tail of o would remain.
    WriteFile(Path("theirs"), QByteArray(100, 'o'));
    QVERIFY(::chown(Local(Path("theirs")).constData(), Nobody, NoGroup) == 0);
    const ino_t inode = Status(Path("theirs")).st_ino;
    memo_->SetText("short\r\nnew");
    TMemoStrings* lines = memo_->Lines();
    QCOMPARE(FailureAsNobody([&] { lines->SaveToFile(Path("theirs")); }), QString());
    QCOMPARE(ReadFile(Path("theirs")), QByteArray("short\r\nnew"));
    // The same inode shows that the file was written over and not replaced. The save of a new name
    // after it is the counterpart: with no old file to write into, the closed folder makes it
    // fail.
    QCOMPARE(Status(Path("theirs")).st_ino, inode);
    QCOMPARE(FailureAsNobody([&] { lines->SaveToFile(Path("new")); }),
             QStringLiteral("EFCreateError: Cannot create file \"%1\". Permission denied")
                 .arg(Path("new")));
}

void MemoStringsTest::writes_in_place_where_the_owner_cannot_be_kept_data() {
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    // In the first row the user is not the owner and can write only through the mode 0666. In the
    // second the file is theirs, but an unprivileged user cannot give a new file to group 0, to
    // which they do not belong.
    QTest::newRow("another user's file") << 0u << 0u;
    QTest::newRow("their own file of another group") << uint(Nobody) << 0u;
}

// The user may write the file and make files beside it, but a new file would
// not get the old one's owner and group: the old file is written over, so
// that it stays whose it was.
void MemoStringsTest::writes_in_place_where_the_owner_cannot_be_kept() {
    QFETCH(uint, owner);
    QFETCH(uint, group);
    SKIP_UNLESS_SECOND_USER();
    ::chmod(Local(dir_->path()).constData(), 0777);
    WriteFile(Path("shared"), QByteArray(100, 'o'));
    QVERIFY(::chown(Local(Path("shared")).constData(), owner, group) == 0);
    QVERIFY(::chmod(Local(Path("shared")).constData(), 0666) == 0);
    const ino_t inode = Status(Path("shared")).st_ino;
    memo_->SetText("short\r\nnew");
    TMemoStrings* lines = memo_->Lines();
    QCOMPARE(FailureAsNobody([&] { lines->SaveToFile(Path("shared")); }), QString());
    const struct stat status = Status(Path("shared"));
    QCOMPARE(ReadFile(Path("shared")), QByteArray("short\r\nnew"));
    // Owner, group and mode could only stay this way for an unprivileged user if the file itself
    // stayed, which the unchanged inode confirms. The list of entries then shows that an attempt
    // at a temporary file, if one was made, left nothing.
    QCOMPARE(status.st_ino, inode);
    QCOMPARE(uint(status.st_uid), owner);
    QCOMPARE(uint(status.st_gid), group);
    QCOMPARE(status.st_mode & 07777, mode_t(0666));
    QCOMPARE(Entries(), QStringList({"shared"}));
}

void MemoStringsTest::writes_in_place_where_no_room_can_be_reserved_data() {
    QTest::addColumn<qsizetype>("oldSize");
    QTest::addColumn<qsizetype>("newSize");
    QTest::newRow("grows") << qsizetype(64 * 1024) << qsizetype(200 * 1024);
    QTest::newRow("shrinks") << qsizetype(64 * 1024) << qsizetype(5000);
}

// ramfs, like some network file systems, cannot reserve room for a file
// ahead of writing it; a file written in place is saved all the same.
void MemoStringsTest::writes_in_place_where_no_room_can_be_reserved() {
    QFETCH(qsizetype, oldSize);
    QFETCH(qsizetype, newSize);
    SKIP_UNLESS_ROOT("mounting a file system that cannot reserve room");
    ScratchMount disk(Path("disk"), "ramfs", "");
    if (!disk.Mounted())
        QSKIP("ramfs cannot be mounted here");
    const QString linked = Path("disk/linked");
    WriteFile(linked, QByteArray(oldSize, 'o'));
    // A second name for the file rules out replacing it, since a rename would leave the old text
    // under the other name. The save therefore has to write in place, which is the path this test
    // is about.
    QVERIFY(::link(Local(linked).constData(), Local(Path("disk/other-name")).constData()) == 0);
    const int probe = ::open(Local(linked).constData(), O_WRONLY | O_CLOEXEC);
    // Checks the premise: if this file system could reserve room, the test would pass without
    // touching the case. The error number is taken before close, which may overwrite it.
    const int reserved = ::fallocate(probe, 0, 0, 1) == 0 ? 0 : errno;
    ::close(probe);
    QCOMPARE(reserved, EOPNOTSUPP);
    const ino_t inode = Status(linked).st_ino;
    // Each line is 98 letters and CR LF, 100 bytes in all. For 204800 bytes it is repeated 2048
    // times and for 5000 bytes 50 times, so both sizes are met exactly, one above and one below
    // the old 65536.
    const QByteArray text = QByteArray(98, 'n').append("\r\n").repeated(newSize / 100);
    memo_->SetText(text);
    QCOMPARE(FailureOf([&] { memo_->Lines()->SaveToFile(linked); }), QString());
    QCOMPARE(ReadFile(linked), text);
    QCOMPARE(ReadFile(Path("disk/other-name")), text);
    QCOMPARE(Status(linked).st_ino, inode);
}

void MemoStringsTest::links_that_lead_nowhere_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("loadReason");
    QTest::addColumn<QString>("saveReason");
    QTest::addColumn<QString>("created");
    const QString loop = QStringLiteral("Too many levels of symbolic links");
    const QString missing = QStringLiteral("No such file or directory");
    QTest::newRow("link to itself") << "self" << loop << loop << "";
    QTest::newRow("two links to each other") << "loop-a" << loop << loop << "";
    QTest::newRow("dangling link") << "dangling" << missing << ""
                                   << "made/new.txt";
    QTest::newRow("dangling link into a missing folder") << "nowhere" << missing << missing << "";
}

// A link that ends nowhere cannot be opened; saving through it makes the file
// it names where its folder exists, and the link stays a link. A loop fails
// on both ways with the system's reason in the error box.
void MemoStringsTest::links_that_lead_nowhere() {
    QFETCH(QString, name);
    QFETCH(QString, loadReason);
    QFETCH(QString, saveReason);
    QFETCH(QString, created);
    QDir(dir_->path()).mkdir("made");
    // All five links are made for every row, so the final list of entries is the same for each.
    // The targets are relative and are resolved from the folder that holds the link, not from the
    // current one.
    const std::pair<const char*, const char*> links[] = {{"self", "self"},
                                                         {"loop-a", "loop-b"},
                                                         {"loop-b", "loop-a"},
                                                         {"dangling", "made/new.txt"},
                                                         {"nowhere", "nope/new.txt"}};
    for (const auto& [link, target] : links)
        QVERIFY(::symlink(target, Local(Path(link)).constData()) == 0);
    memo_->SetText("kept");

    const QString load = FailureOf([&] { memo_->Lines()->LoadFromFile(Path(name)); });
    QCOMPARE(
        load,
        QStringLiteral("EFOpenError: Cannot open file \"%1\". %2").arg(Path(name), loadReason));
    // The error box gets the message without the class name, so everything up to the first colon
    // and space is cut off. The text shown is the same message with a full stop added.
    QCOMPARE(ErrorBoxText(load.mid(load.indexOf(QStringLiteral(": ")) + 2)),
             QStringLiteral("Cannot open file \"%1\". %2.").arg(Path(name), loadReason));
    QCOMPARE(WholeText(*memo_), QByteArray("kept"));

    const QString save = FailureOf([&] { memo_->Lines()->SaveToFile(Path(name)); });
    if (saveReason.isEmpty())
        QCOMPARE(save, QString());
    else
        QCOMPARE(save, QStringLiteral("EFCreateError: Cannot create file \"%1\". %2")
                           .arg(Path(name), saveReason));
    // Checked after a save that worked as well as after one that failed: writing through a link
    // must not put a plain file in its place.
    for (const auto& [link, target] : links)
        QVERIFY2(S_ISLNK(Status(Path(link)).st_mode), link);
    QCOMPARE(QDir(Path("made")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             created.isEmpty() ? QStringList() : QStringList({"new.txt"}));
    if (!created.isEmpty())
        QCOMPARE(ReadFile(Path(created)), QByteArray("kept"));
    QCOMPARE(Entries(), QStringList({"dangling", "loop-a", "loop-b", "made", "nowhere", "self"}));
}

void MemoStringsTest::keeps_links_and_permission_bits() {
    QDir(dir_->path()).mkdir("real");
    WriteFile(Path("real/target"), "old");
    ::chmod(Local(Path("real/target")).constData(), 0640);
    QVERIFY(::symlink("real/target", Local(Path("relative-link")).constData()) == 0);
    // This link is absolute and leads to a relative one, so the save has to follow two steps and
    // resolve the second from the folder of the link it is in. The mode 0640 on the target is one
    // that a new file under a common umask would not get, so finding it later shows that it was
    // carried over.
    QVERIFY(::symlink(Local(Path("relative-link")).constData(),
                      Local(Path("link-to-link")).constData()) == 0);
    WriteFile(Path("hard"), "old");
    QVERIFY(::link(Local(Path("hard")).constData(), Local(Path("hard-too")).constData()) == 0);

    memo_->SetText("through the link");
    memo_->Lines()->SaveToFile(Path("link-to-link"));
    QVERIFY(S_ISLNK(Status(Path("relative-link")).st_mode));
    QVERIFY(S_ISLNK(Status(Path("link-to-link")).st_mode));
    const struct stat target = Status(Path("real/target"));
    QCOMPARE(ReadFile(Path("real/target")), QByteArray("through the link"));
    QCOMPARE(target.st_mode & 07777, mode_t(0640));

    memo_->SetText("both names");
    memo_->Lines()->SaveToFile(Path("hard"));
    QCOMPARE(ReadFile(Path("hard-too")), QByteArray("both names"));
    // A link count of 2 together with the new text under the other name shows that both names
    // still lead to one file; replacing it would have split them and left the old text under
    // hard-too.
    QCOMPARE(Status(Path("hard")).st_nlink, nlink_t(2));
    QCOMPARE(Entries(), QStringList({"hard", "hard-too", "link-to-link", "real", "relative-link"}));
}

void MemoStringsTest::keeps_the_owner_of_another_users_file_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("by its own name") << QStringLiteral("real/theirs");
    QTest::newRow("through a chain of links") << QStringLiteral("link-to-link");
}

// Root saving someone else's file leaves it theirs, with its bits.
void MemoStringsTest::keeps_the_owner_of_another_users_file() {
    QFETCH(QString, name);
    SKIP_UNLESS_SECOND_USER();
    QDir(dir_->path()).mkdir("real");
    WriteFile(Path("real/theirs"), "old");
    ::chmod(Local(Path("real/theirs")).constData(), 0640);
    QVERIFY(::chown(Local(Path("real/theirs")).constData(), Nobody, NoGroup) == 0);
    QVERIFY(::symlink("real/theirs", Local(Path("relative-link")).constData()) == 0);
    QVERIFY(::symlink(Local(Path("relative-link")).constData(),
                      Local(Path("link-to-link")).constData()) == 0);

    memo_->SetText("saved by root");
    memo_->Lines()->SaveToFile(Path(name));
    const struct stat target = Status(Path("real/theirs"));
    QCOMPARE(ReadFile(Path("real/theirs")), QByteArray("saved by root"));
    QCOMPARE(target.st_uid, Nobody);
    QCOMPARE(target.st_gid, NoGroup);
    QCOMPARE(target.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(Path("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"theirs"}));
}

void MemoStringsTest::keeps_the_acl_and_user_attributes_data() {
    QTest::addColumn<QString>("fileAcl");
    QTest::addColumn<QString>("folderDefault");
    QTest::addColumn<bool>("nobodyReads");
    // Adding a named user also sets the mask, which then appears as the group bits of the mode.
    // The mask caps what the named user gets: rw under a mask of r still reads, and under an empty
    // mask gives nothing. The last row turns it round: the folder's default would grant access to
    // a new file that the old file never gave.
    QTest::newRow("a named user may read and write") << "u:65534:rw"
                                                     << "" << true;
    QTest::newRow("the mask narrows a named user") << "u:65534:rw,m::r"
                                                   << "" << true;
    QTest::newRow("the mask takes all") << "u:65534:rw,m::-"
                                        << "" << false;
    QTest::newRow("no ACL in a folder with a default one") << ""
                                                           << "u:65534:rw" << false;
}

// Root saving a file that an ACL shares: the new file has the old one's ACL
// (or none, as the old one had, whatever the folder's default), its user
// attributes and its mode, so the owning group gains nothing and the named
// user can still read it.
void MemoStringsTest::keeps_the_acl_and_user_attributes() {
    QFETCH(QString, fileAcl);
    QFETCH(QString, folderDefault);
    QFETCH(bool, nobodyReads);
    SKIP_UNLESS_SECOND_USER();
    if (QStandardPaths::findExecutable("setfacl").isEmpty() ||
        QStandardPaths::findExecutable("getfacl").isEmpty())
        QSKIP("setfacl and getfacl (package acl) are needed");
    ::chmod(Local(dir_->path()).constData(), 0755);
    const QString file = Path("shared");
    WriteFile(file, "old");
    ::chmod(Local(file).constData(), 0640);
    if (!fileAcl.isEmpty() && AclTool("setfacl", {"-m", fileAcl, file}) == "<failed>")
        QSKIP("this file system refuses ACLs");
    // The default is set after the file was made, so the file itself does not inherit it; only
    // files made later in this folder, such as one that is to replace it, would.
    if (!folderDefault.isEmpty() &&
        AclTool("setfacl", {"-d", "-m", folderDefault, dir_->path()}) == "<failed>")
        QSKIP("this file system refuses default ACLs");
    const QByteArray origin = "typed at home";
    // Two attributes are set, one with an empty value, since a copy that takes a size of 0 for an
    // absent attribute would lose the second and keep the first.
    if (::setxattr(Local(file).constData(), "user.origin", origin.constData(),
                   size_t(origin.size()), 0) != 0 ||
        ::setxattr(Local(file).constData(), "user.empty", "", 0, 0) != 0)
        QSKIP("this file system refuses user attributes");
    const QByteArray acl = AclTool("getfacl", {"-c", file});
    const struct stat old = Status(file);

    memo_->SetText("saved by root");
    QCOMPARE(FailureOf([&] { memo_->Lines()->SaveToFile(file); }), QString());
    const struct stat saved = Status(file);
    // Here a changed inode is required: it proves that a new file took the old one's place, so the
    // ACL, mode and attributes compared below were carried over and did not merely stay.
    QVERIFY(saved.st_ino != old.st_ino);
    QCOMPARE(AclTool("getfacl", {"-c", file}), acl);
    QCOMPARE(saved.st_mode & 07777, old.st_mode & 07777);
    QCOMPARE(Attribute(file, "user.origin"), origin);
    QCOMPARE(Attribute(file, "user.empty"), QByteArray());
    QCOMPARE(AsNobody([&] { return ReadFile(file); }).output,
             QByteArray(nobodyReads ? "saved by root" : "<missing>"));
    QCOMPARE(Entries(), QStringList({"shared"}));
}

void MemoStringsTest::new_file_gets_default_permissions() {
    // The mask belongs to the whole process, so it is fixed for a known result and put back before
    // the comparison can return. A new file asks for 0666, and 022 taken from that leaves 0644.
    const mode_t previous = ::umask(022);
    memo_->SetText("x");
    memo_->Lines()->SaveToFile(Path("made"));
    ::umask(previous);
    QCOMPARE(Status(Path("made")).st_mode & 07777, mode_t(0644));
}

// Sharing maps onto advisory locks: a writer's exclusive lock refuses a
// load, a reader's shared lock allows it but refuses a save.
void MemoStringsTest::advisory_locks_map_sharing() {
    WriteFile(Path("shared"), "on disk");
    memo_->SetText("new");
    const QString busy = QStringLiteral("Resource temporarily unavailable");
    {
        // A flock lock belongs to the open file and not to the process, so a lock held through
        // this descriptor stands in the way of the memo's own open in the same process, and no
        // second program is needed.
        const int writer = ::open(Local(Path("shared")).constData(), O_RDWR);
        QVERIFY(::flock(writer, LOCK_EX) == 0);
        QCOMPARE(
            FailureOf([&] { memo_->Lines()->LoadFromFile(Path("shared")); }),
            QStringLiteral("EFOpenError: Cannot open file \"%1\". %2").arg(Path("shared"), busy));
        ::close(writer);
    }
    const int reader = ::open(Local(Path("shared")).constData(), O_RDONLY);
    QVERIFY(::flock(reader, LOCK_SH) == 0);
    memo_->Lines()->LoadFromFile(Path("shared"));
    QCOMPARE(WholeText(*memo_), QByteArray("on disk"));
    memo_->SetText("new");
    QCOMPARE(
        FailureOf([&] { memo_->Lines()->SaveToFile(Path("shared")); }),
        QStringLiteral("EFCreateError: Cannot create file \"%1\". %2").arg(Path("shared"), busy));
    ::close(reader);
    // The refused save must not have emptied the file on its way: the lock has to be won before
    // any of the old content is cut.
    QCOMPARE(ReadFile(Path("shared")), QByteArray("on disk"));
}

void MemoStringsTest::equal_text_leaves_the_text_area_untouched() {
    WriteFile(Path("same"), "ax\nb");
    memo_->SetText("a\r\nb");
    // The typed x makes the text equal to the file as it reads once LF has become CR LF, and it
    // also gives the memo something to undo. The selection runs from 4 back to 2, so its direction
    // is checked too. The spy is made after all this and counts only what the loads cause.
    memo_->Select(1, 1);
    memo_->TypeText("x");
    memo_->Select(4, 2);
    QSignalSpy changes(memo_.get(), &TMemo::Change);
    memo_->Lines()->LoadFromFile(Path("same"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(memo_->Selection(), (MemoSelection{4, 2}));
    QVERIFY(memo_->CanUndo());

    WriteFile(Path("other"), "ax\nc");
    memo_->Lines()->LoadFromFile(Path("other"));
    // A text that does differ takes the other path: one Change for the whole load, the selection
    // back at the start and nothing left to undo.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(WholeText(*memo_), QByteArray("ax\r\nc"));
    QCOMPARE(memo_->Selection(), (MemoSelection{0, 0}));
    QVERIFY(!memo_->CanUndo());
}

// A file larger than memory allows is refused before its buffer is made;
// the text stays and drawing is on again.
void MemoStringsTest::text_beyond_capacity_is_refused_at_once() {
    QFile huge(Path("huge"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Growing the file by resize writes no data, so a size of 1 TiB takes up next to no disk space
    // where the file system supports holes.
    QVERIFY(huge.resize(qint64(1) << 40));
    huge.close();
    memo_->SetText("kept");
    QSignalSpy changes(memo_.get(), &TMemo::Change);
    QCOMPARE(FailureOf([&] { memo_->Lines()->LoadFromFile(Path("huge")); }),
             QStringLiteral("EInvalidOperation: Text exceeds memo capacity"));
    QCOMPARE(WholeText(*memo_), QByteArray("kept"));
    QCOMPARE(changes.count(), 0);
    QVERIFY(memo_->updatesEnabled());
}

void MemoStringsTest::failed_read_keeps_the_text() {
    memo_->SetText("kept");
    // The size and the chunk match the 8 bytes of the content, so the failing read is the one
    // thing that can stop this load.
    MemoryStream stream("new text", 8, 8);
    stream.failRead = true;
    QCOMPARE(FailureOf([&] { memo_->Lines()->LoadFromStream(stream); }),
             QStringLiteral("EReadError: Stream read error"));
    QCOMPARE(WholeText(*memo_), QByteArray("kept"));
    QVERIFY(memo_->updatesEnabled());
}

// The text goes out over as many partial writes as it takes, also when an
// edit left the buffer in two pieces; an empty text makes no write at all.
void MemoStringsTest::save_writes_exactly_the_text() {
    memo_->SetText("partial\r\nwrites");
    // Position 7 is just after "partial", so the letter goes into the middle of the text and not
    // at its end, which is what splits the buffer.
    memo_->Select(7, 7);
    memo_->TypeText("X");
    // The stream takes 3 bytes a call, so the 16 bytes of the edited text need at least six calls,
    // five full ones and one of a single byte. A save that ignored the returned count would lose
    // part of the text.
    MemoryStream stream({}, 0, 3);
    memo_->Lines()->SaveToStream(stream);
    QCOMPARE(stream.Bytes(), QByteArray("partialX\r\nwrites"));
    memo_->Lines()->SaveToFile(Path("edited"));
    QCOMPARE(ReadFile(Path("edited")), QByteArray("partialX\r\nwrites"));
    memo_->Lines()->Clear();
    MemoryStream empty({}, 0, 3);
    memo_->Lines()->SaveToStream(empty);
    QCOMPARE(empty.writes, 0);
}

// The memo is a widget, so the test needs the main function that creates an application object
// before the tests run.
QTEST_MAIN(MemoStringsTest)
#include "test_memo_strings.moc"
