// Faults a user can meet while loading and saving: a disk that fills up, a
// read-only file system, a save killed half-way, a rename that fails, a file
// that changes while it is read, a memory limit, and names of things that are
// not files. Each runs the real code on real files; cases that could hang or
// be killed, or that change the limits of the process, run in a child.

#include "child_process.h"
#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "document/files/FileDescriptor.h"
#include "document/files/FileReplacement.h"
#include "document/files/ParallelRead.h"
#include "document/files/TFileStream.h"
#include "file_fixture.h"
#include "held_pages.h"
#include "memo_text.h"
#include "memory_limits.h"
#include "privileges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr qint64 MiB = 1024 * 1024;

// Lines of CR LF text, numbered from `first`, at least `bytes` long; every
// line is 11 bytes.
QByteArray NumberedLines(qsizetype bytes, int first = 0) {
    const qsizetype lines = (bytes + 10) / 11;
    QByteArray text(lines * 11, Qt::Uninitialized);
    char* line = text.data();
    for (qsizetype i = 0; i < lines; ++i, line += 11) {
        quint64 number = quint64(first) + quint64(i);
        for (int digit = 8; digit >= 0; --digit, number /= 10)
            line[digit] = char('0' + number % 10);
        line[9] = '\r';
        line[10] = '\n';
    }
    return text;
}

// Runs work in a child that this process traces and stops the child at the
// entry, or the exit, of its `occurrence`-th call of one of `calls`. The
// child, stopped there, when it got there; -1 (and no child) when not.
pid_t StoppedAtSystemCall(const std::function<void()>& work, const std::vector<long>& calls,
                          int occurrence, bool atExit) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && ::raise(SIGSTOP) == 0)
            work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool reached = false;
    bool watched = false;
    int seen = 0;
    long passOn = 0;
    while (!reached && WIFSTOPPED(status) &&
           ::ptrace(PTRACE_SYSCALL, child, nullptr, passOn) == 0 &&
           ::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        passOn = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            passOn = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            break;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            // Only the save's own writes count, not the few bytes that wake an
            // event loop or carry a warning.
            const bool smallWrite = long(info.entry.nr) == SYS_write && info.entry.args[2] < 4096;
            watched = !smallWrite &&
                      std::find(calls.begin(), calls.end(), long(info.entry.nr)) != calls.end();
            seen += watched ? 1 : 0;
            reached = watched && seen == occurrence && !atExit;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            reached = watched && seen == occurrence && atExit;
        }
    }
    if (reached && WIFSTOPPED(status))
        return child;
    if (WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return -1;
}

// A kill at a known point of the work. False when the child never got there.
bool KilledAtSystemCall(const std::function<void()>& work, const std::vector<long>& calls,
                        int occurrence, bool atExit) {
    const pid_t child = StoppedAtSystemCall(work, calls, occurrence, atExit);
    if (child < 0)
        return false;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return true;
}

// Something done by another at a known point of the work, which then goes
// on. False when the child never got there or did not end of itself.
bool InterruptedAtSystemCall(const std::function<void()>& work, const std::vector<long>& calls,
                             int occurrence, const std::function<void()>& meanwhile) {
    const pid_t child = StoppedAtSystemCall(work, calls, occurrence, false);
    if (child < 0)
        return false;
    meanwhile();
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status);
}

std::vector<long> SystemCalls(const QString& name) {
    if (name == "write")
        return {SYS_write};
    if (name == "fsync")
        return {SYS_fsync};
    return {SYS_rename, SYS_renameat, SYS_renameat2};
}

// A file that another program cuts down to `cut` bytes once the load has
// measured it, just before the load reads its first byte.
class CutAfterMeasuring : public THandleStream {
public:
    CutAfterMeasuring(const QString& path, qint64 cut)
        : THandleStream(::open(Local(path).constData(), O_RDONLY | O_CLOEXEC)), path_(Local(path)),
          cut_(cut) {}

    qint64 Read(void* buffer, qint64 count) override {
        Cut();
        return THandleStream::Read(buffer, count);
    }
    qint64 ReadAtOnce(void* buffer, qint64 count) override {
        Cut();
        return THandleStream::ReadAtOnce(buffer, count);
    }
    qint64 Seek(qint64 offset, Origin origin) override {
        const qint64 position = THandleStream::Seek(offset, origin);
        if (origin == Origin::End && !cutDone)
            measured = position;
        return position;
    }

    // The size the load found before the cut.
    qint64 measured = -1;
    bool cutDone = false;

private:
    void Cut() {
        if (!cutDone)
            cutDone = ::truncate(path_.constData(), cut_) == 0;
    }

    QByteArray path_;
    qint64 cut_;
};

// An anonymous mapping, unmapped when it goes.
class Pages {
public:
    explicit Pages(qint64 size)
        : size_(size),
          data_(static_cast<char*>(::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
    ~Pages() {
        if (data_ != MAP_FAILED)
            ::munmap(data_, size_t(size_));
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    char* Data() const { return data_ == MAP_FAILED ? nullptr : data_; }

private:
    qint64 size_;
    char* data_;
};

// A memory cgroup of its own, limited to limitBytes, or an empty string.
QString LimitedMemoryGroup(qint64 limitBytes) {
    const QString groups[][2] = {{"/sys/fs/cgroup/memory", "memory.limit_in_bytes"},
                                 {"/sys/fs/cgroup", "memory.max"}};
    for (const auto& [root, limitFile] : groups) {
        const QString group = root + QStringLiteral("/pero-test-%1").arg(::getpid());
        if (!QDir().mkdir(group))
            continue;
        std::ofstream(QFile::encodeName(group + '/' + limitFile).constData()) << limitBytes;
        return group;
    }
    return {};
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void full_disk_keeps_the_old_file_data();
    void full_disk_keeps_the_old_file();
    void full_disk_keeps_an_edited_file_written_in_place_data();
    void full_disk_keeps_an_edited_file_written_in_place();
    void read_only_file_system_refuses_the_save();
    void killed_save_leaves_old_or_new_content_data();
    void killed_save_leaves_old_or_new_content();
    void a_later_save_removes_what_killed_saves_left_data();
    void a_later_save_removes_what_killed_saves_left();
    void a_save_holds_its_temporary_file_locked_data();
    void a_save_holds_its_temporary_file_locked();
    void a_temporary_file_removed_before_its_lock_is_given_up();
    void long_names_are_replaced_whole_data();
    void long_names_are_replaced_whole();
    void failed_rename_keeps_the_file_at_the_name_data();
    void failed_rename_keeps_the_file_at_the_name();
    void file_growing_while_read_gives_a_prefix();
    void file_shrinking_while_read_gives_a_prefix_data();
    void file_shrinking_while_read_gives_a_prefix();
    void file_shrinking_between_parts_ends_at_the_short_part();
    void failed_read_of_a_part_fails_the_read();
    void capacity_follows_a_memory_limit_data();
    void capacity_follows_a_memory_limit();
    void memory_limit_refuses_the_text_without_dying();
    void container_memory_limit_refuses_the_text_without_dying();
    void container_memory_limit_takes_short_lines_that_fit_data();
    void container_memory_limit_takes_short_lines_that_fit();
    void names_of_non_files_fail_at_once_data();
    void names_of_non_files_fail_at_once();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QStringList Entries(const QString& folder = {}) const {
        return QDir(folder.isEmpty() ? dir_->path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    TMemoStrings& Lines() { return *memo_->Lines(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TMemo> memo_;
};

void FaultsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    memo_ = std::make_unique<TMemo>();
}

void FaultsTest::full_disk_keeps_the_old_file_data() {
    QTest::addColumn<bool>("smallFileSystem");
    QTest::newRow("file size limit") << false;
    QTest::newRow("small file system") << true;
}

// A disk that runs full during the save: the rename path, the in-place path
// and a new file all fail before an old byte changes. A small tmpfs really
// runs full; where none can be mounted, a file size limit makes any disk full.
void FaultsTest::full_disk_keeps_the_old_file() {
    QFETCH(bool, smallFileSystem);
    std::optional<ScratchMount> disk;
    if (smallFileSystem) {
        SKIP_UNLESS_ROOT("mounting a small file system");
        disk.emplace(Path("disk"), "tmpfs", "size=256k");
        if (!disk->Mounted())
            QSKIP("tmpfs cannot be mounted here");
    }
    const QString folder = smallFileSystem ? Path("disk") : dir_->path();
    const auto in = [&](const char* name) { return folder + '/' + name; };
    WriteFile(in("single"), "old single");
    WriteFile(in("linked"), "old linked");
    QVERIFY(::link(Local(in("linked")).constData(), Local(in("other-name")).constData()) == 0);
    memo_->SetText(NumberedLines(640 * 1024));
    const ChildEnd end = InChild([&] {
        if (!smallFileSystem) {
            const rlimit limit{64 * 1024, 64 * 1024};
            std::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return QByteArray("<no file size limit>");
        }
        QByteArray messages;
        for (const char* name : {"single", "linked", "fresh"})
            messages += FailureOf([&] { Lines().SaveToFile(in(name)); }).toUtf8() + '\n';
        return messages;
    });
    QCOMPARE(end.signal, 0);
    QCOMPARE(end.output, QByteArray("EWriteError: Stream write error\n").repeated(3));
    QCOMPARE(ReadFile(in("single")), QByteArray("old single"));
    QCOMPARE(ReadFile(in("linked")), QByteArray("old linked"));
    QCOMPARE(Entries(folder), QStringList({"linked", "other-name", "single"}));
}

void FaultsTest::full_disk_keeps_an_edited_file_written_in_place_data() {
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QByteArray>("typed");
    QTest::newRow("one character typed in the middle") << qsizetype(96 * 1024) << QByteArray("x");
    QTest::newRow("a line typed at the start") << qsizetype(0) << QByteArray("new line\r\n");
    QTest::newRow("lines typed at the end")
        << qsizetype(-1) << QByteArray("more\r\n").repeated(900);
}

// An edited text goes out in several pieces. A file written in place (it has
// two names) on a disk with no room for the text's growth is refused before
// its first byte changes, not after the pieces that still fitted.
void FaultsTest::full_disk_keeps_an_edited_file_written_in_place() {
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, typed);
    SKIP_UNLESS_ROOT("mounting a small file system");
    ScratchMount disk(Path("disk"), "tmpfs", "size=256k");
    if (!disk.Mounted())
        QSKIP("tmpfs cannot be mounted here");
    const QString linked = Path("disk/linked");
    const QByteArray old = NumberedLines(160 * 1024).left(160 * 1024);
    WriteFile(linked, old);
    QVERIFY(::link(Local(linked).constData(), Local(Path("disk/other-name")).constData()) == 0);
    // Every page left is taken.
    const int filler = ::open(Local(Path("disk/filler")).constData(), O_WRONLY | O_CREAT, 0644);
    const QByteArray block(4096, 'f');
    while (::write(filler, block.constData(), size_t(block.size())) == block.size())
        ;
    ::close(filler);
    memo_->SetText(old);
    const qsizetype position = at < 0 ? old.size() : at;
    memo_->Select(position, position);
    memo_->TypeText(typed);
    QVERIFY(memo_->Buffer().Pieces().size() > 1);
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(linked); }),
             QStringLiteral("EWriteError: Stream write error"));
    QVERIFY(ReadFile(linked) == old);
    QCOMPARE(Status(Path("disk/other-name")).st_ino, Status(linked).st_ino);
    QCOMPARE(Entries(Path("disk")), QStringList({"filler", "linked", "other-name"}));
}

void FaultsTest::read_only_file_system_refuses_the_save() {
    SKIP_UNLESS_ROOT("mounting a read-only file system");
    ScratchMount disk(Path("disk"), "tmpfs", "size=1m");
    if (!disk.Mounted())
        QSKIP("tmpfs cannot be mounted here");
    const QString existing = Path("disk/existing");
    WriteFile(existing, "old\r\n");
    QVERIFY(disk.MakeReadOnly());
    memo_->SetText("new");
    const QString refused = QStringLiteral("EFCreateError: Cannot create file \"%1\". "
                                           "Read-only file system");
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(existing); }), refused.arg(existing));
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(Path("disk/new")); }),
             refused.arg(Path("disk/new")));
    QCOMPARE(Entries(Path("disk")), QStringList({"existing"}));
    Lines().LoadFromFile(existing);
    QCOMPARE(WholeText(*memo_), QByteArray("old\r\n"));
}

// The new content of the killed saves: several pieces and a part of one.
QByteArray FreshContent() {
    return NumberedLines(4 * FileReplacement::WritePiece + FileReplacement::WritePiece / 2,
                         5000000);
}

void FaultsTest::killed_save_leaves_old_or_new_content_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<bool>("atExit");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<qint64>("temporaryBytes");
    const qint64 piece = FileReplacement::WritePiece;
    const qint64 whole = FreshContent().size();
    QTest::newRow("before the first piece") << "write" << 1 << false << false << qint64(0);
    QTest::newRow("between two pieces") << "write" << 4 << false << false << 3 * piece;
    QTest::newRow("before the flush") << "fsync" << 1 << false << false << whole;
    QTest::newRow("before the rename") << "rename" << 1 << false << false << whole;
    QTest::newRow("after the rename") << "rename" << 1 << true << true << qint64(-1);
}

// A save killed at any point leaves the old content or the new one, never a
// mix; only a hidden temporary file, holding part of the new content, may
// stay behind. The child is stopped at a known system call of the save and
// killed there.
void FaultsTest::killed_save_leaves_old_or_new_content() {
    QFETCH(QString, call);
    QFETCH(int, occurrence);
    QFETCH(bool, atExit);
    QFETCH(bool, replaced);
    QFETCH(qint64, temporaryBytes);
    const QByteArray old = NumberedLines(6 * MiB);
    const QByteArray fresh = FreshContent();
    const QString target = Path("target");
    WriteFile(target, old);
    memo_->SetText(fresh);
    QVERIFY2(KilledAtSystemCall([&] { Lines().SaveToFile(target); }, SystemCalls(call), occurrence,
                                atExit),
             "the save never got to that point, or it cannot be traced here");
    QVERIFY(ReadFile(target) == (replaced ? fresh : old));
    QStringList temporary = Entries().filter(QRegularExpression("^\\.target\\."));
    QCOMPARE(Entries().size(), 1 + temporary.size());
    if (temporaryBytes < 0) {
        QCOMPARE(temporary, QStringList());
        return;
    }
    QCOMPARE(temporary.size(), 1);
    const QByteArray held = ReadFile(Path(temporary[0]));
    QCOMPARE(held.size(), temporaryBytes);
    QVERIFY(fresh.startsWith(held));
}

void FaultsTest::a_later_save_removes_what_killed_saves_left_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("occurrence");
    QTest::newRow("before the first piece") << "write" << 1;
    QTest::newRow("between two pieces") << "write" << 4;
    QTest::newRow("before the flush") << "fsync" << 1;
    QTest::newRow("before the rename") << "rename" << 1;
}

// What a killed save left is the next save's to remove; anything that may be
// something else stays: another start or random part, a link, a second
// name, another owner, and a file a live save holds locked.
void FaultsTest::a_later_save_removes_what_killed_saves_left() {
    QFETCH(QString, call);
    QFETCH(int, occurrence);
    const QString target = Path("target");
    WriteFile(target, NumberedLines(6 * MiB));
    const QByteArray fresh = FreshContent();
    memo_->SetText(fresh);
    QVERIFY2(KilledAtSystemCall([&] { Lines().SaveToFile(target); }, SystemCalls(call), occurrence,
                                false),
             "the save never got to that point, or it cannot be traced here");
    const QStringList left = Entries().filter(QRegularExpression("^\\.target\\."));
    QCOMPARE(left.size(), 1);

    QStringList kept = {".target.backup",     ".target.pero-abc",    ".target.pero-abcdefg",
                        ".other.pero-abcdef", ".target.pero-locked", ".target.pero-linked",
                        "second-name",        ".target.pero-symlnk"};
    for (const QString& name : kept.mid(0, 6))
        WriteFile(Path(name), "someone's");
    QVERIFY(::link(Local(Path(".target.pero-linked")).constData(),
                   Local(Path("second-name")).constData()) == 0);
    QVERIFY(::symlink("target", Local(Path(".target.pero-symlnk")).constData()) == 0);
    if (::geteuid() == 0) {
        kept.append(".target.pero-theirs");
        WriteFile(Path(kept.last()), "theirs");
        QVERIFY(::chown(Local(Path(kept.last())).constData(), Nobody, NoGroup) == 0);
    }
    FileDescriptor live(::open(Local(Path(".target.pero-locked")).constData(), O_RDONLY));
    QVERIFY(::flock(live.Get(), LOCK_EX) == 0);

    memo_->SetText("saved again");
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(target); }), QString());
    QCOMPARE(ReadFile(target), QByteArray("saved again"));
    kept.append("target");
    kept.sort();
    QCOMPARE(Entries(), kept);
}

void FaultsTest::a_save_holds_its_temporary_file_locked_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("a new file") << false;
    QTest::newRow("a file replaced") << true;
}

// The lock tells a live save's temporary file from one a killed save left.
void FaultsTest::a_save_holds_its_temporary_file_locked() {
    QFETCH(bool, existing);
    const QString target = Path("target");
    if (existing)
        WriteFile(target, "old");
    TFileStream stream(Local(target), TFileStream::Mode::Create);
    stream.WriteBuffer("new", 3);
    const QStringList temporary = Entries().filter(QRegularExpression("^\\.target\\.pero-"));
    QCOMPARE(temporary.size(), 1);
    FileDescriptor other(::open(Local(Path(temporary[0])).constData(), O_RDONLY));
    QVERIFY(other);
    QCOMPARE(::flock(other.Get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno, EWOULDBLOCK);
    stream.Commit();
    QCOMPARE(ReadFile(target), QByteArray("new"));
    QCOMPARE(Entries(), QStringList({"target"}));
}

// Another save, which took the fresh temporary file for a left one, removes
// it between its making and its lock: the save makes another and succeeds.
void FaultsTest::a_temporary_file_removed_before_its_lock_is_given_up() {
    const QString target = Path("target");
    WriteFile(target, "old");
    memo_->SetText("new");
    const auto removeTemporary = [&] {
        for (const QString& name : Entries().filter(QRegularExpression("^\\.target\\.pero-")))
            QFile::remove(Path(name));
    };
    // The first lock is the target's, the second the temporary file's.
    QVERIFY2(InterruptedAtSystemCall(
                 [&] {
                     if (!FailureOf([&] { Lines().SaveToFile(target); }).isEmpty())
                         ::_exit(1);
                 },
                 {SYS_flock}, 2, removeTemporary),
             "the save never got to that point, or it cannot be traced here");
    QCOMPARE(ReadFile(target), QByteArray("new"));
    QCOMPARE(Entries(), QStringList({"target"}));
}

void FaultsTest::long_names_are_replaced_whole_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("247 bytes") << QByteArray(247, 'a');
    QTest::newRow("248 bytes") << QByteArray(248, 'a');
    QTest::newRow("255 bytes") << QByteArray(255, 'a');
    QTest::newRow("255 bytes of two-byte letters") << QByteArray("\xc4\x8d").repeated(127) + 'a';
    QTest::newRow("255 bytes of three-byte letters") << QByteArray("\xe2\x82\xac").repeated(85);
}

// A name that leaves no room for the temporary name's additions still gets
// a temporary file beside it: a save killed before the rename leaves the old
// content whole, and the next save replaces it and removes what was left.
void FaultsTest::long_names_are_replaced_whole() {
    QFETCH(QByteArray, name);
    const QString target = Path(QFile::decodeName(name));
    const QByteArray old = NumberedLines(2 * MiB);
    WriteFile(target, old);
    const ino_t inode = Status(target).st_ino;
    const QByteArray fresh = FreshContent();
    memo_->SetText(fresh);
    QVERIFY2(
        KilledAtSystemCall([&] { Lines().SaveToFile(target); }, SystemCalls("rename"), 1, false),
        "the save was written in place, or it cannot be traced here");
    QVERIFY(ReadFile(target) == old);
    QCOMPARE(Entries().size(), 2);
    const QString left = Entries()[0] == QFile::decodeName(name) ? Entries()[1] : Entries()[0];
    // Cut between characters, not inside one.
    QVERIFY(left.startsWith('.') && !left.contains(QChar::ReplacementCharacter));
    QVERIFY(ReadFile(Path(left)) == fresh);

    QCOMPARE(FailureOf([&] { Lines().SaveToFile(target); }), QString());
    QVERIFY(ReadFile(target) == fresh);
    QVERIFY(Status(target).st_ino != inode);
    QCOMPARE(Entries(), QStringList({QFile::decodeName(name)}));
}

void FaultsTest::failed_rename_keeps_the_file_at_the_name_data() {
    QTest::addColumn<bool>("bindMount");
    QTest::newRow("name taken by a folder during the save") << false;
    QTest::newRow("file mounted at the name") << true;
}

// The new content is complete, but it cannot take the name: a folder took it
// meanwhile, or the name is a mount point, as a file handed into a container
// is. The save fails, what stands at the name stays, and no temporary file
// is left.
void FaultsTest::failed_rename_keeps_the_file_at_the_name() {
    QFETCH(bool, bindMount);
    const QString target = Path("target");
    WriteFile(target, "old");
    QString failure;
    QByteArray standing;
    if (bindMount) {
        SKIP_UNLESS_ROOT("mounting a file at a name");
        QDir().mkdir(Path("elsewhere"));
        WriteFile(Path("elsewhere/mounted"), "mounted");
        if (::mount(Local(Path("elsewhere/mounted")).constData(), Local(target).constData(),
                    nullptr, MS_BIND, nullptr) != 0)
            QSKIP("a file cannot be mounted here");
        memo_->SetText("new");
        failure = FailureOf([&] { Lines().SaveToFile(target); });
        standing = ReadFile(target);
        QVERIFY(::umount2(Local(target).constData(), MNT_DETACH) == 0);
        QCOMPARE(ReadFile(target), QByteArray("old"));
    } else {
        TFileStream stream(Local(target), TFileStream::Mode::Create);
        stream.WriteBuffer("new", 3);
        QVERIFY(QFile::remove(target) && QDir().mkdir(target));
        WriteFile(target + "/inside", "kept");
        failure = FailureOf([&] { stream.Commit(); });
        standing = ReadFile(target + "/inside");
    }
    QCOMPARE(failure, QStringLiteral("EWriteError: Stream write error"));
    QCOMPARE(standing, QByteArray(bindMount ? "mounted" : "kept"));
    QCOMPARE(Entries().filter(QRegularExpression("^\\.target\\.")), QStringList());
}

// Another program appends while the file is read, as a log writer does: the
// text is what the file held at some moment, a prefix of its final content.
void FaultsTest::file_growing_while_read_gives_a_prefix() {
    const QString path = Path("growing");
    WriteFile(path, NumberedLines(8 * 1024 * 1024));
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(Local(path).constData(), O_WRONLY | O_APPEND);
        for (int line = 1000000; line < 5000000; line += 1000) {
            const QByteArray more = NumberedLines(11 * 1000, line);
            if (::write(fd, more.constData(), size_t(more.size())) != more.size())
                ::_exit(1);
            ::usleep(50);
        }
        ::_exit(0);
    }
    ::usleep(2000);
    const QString failure = FailureOf([&] { Lines().LoadFromFile(path); });
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    QCOMPARE(failure, QString());
    const QByteArray held = WholeText(*memo_);
    QVERIFY(held.size() >= 8 * 1024 * 1024);
    QVERIFY(ReadFile(path).startsWith(held));
}

void FaultsTest::file_shrinking_while_read_gives_a_prefix_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("cut");
    QTest::newRow("read whole, cut in the middle") << MiB << qint64(11 * 40000);
    QTest::newRow("read whole, cut to nothing") << MiB << qint64(0);
    QTest::newRow("read in parts, cut in the first") << 32 * MiB << qint64(11 * 100000);
    QTest::newRow("read in parts, cut in the last") << 32 * MiB << qint64(11 * 2800000);
}

// Another program cuts the file down after the load measured it: the text is
// what the file still held.
void FaultsTest::file_shrinking_while_read_gives_a_prefix() {
    QFETCH(qint64, size);
    QFETCH(qint64, cut);
    const QString path = Path("shrinking");
    const QByteArray content = NumberedLines(size);
    WriteFile(path, content);
    memo_->SetText("old");
    CutAfterMeasuring stream(path, cut);
    QCOMPARE(FailureOf([&] { Lines().LoadFromStream(stream); }), QString());
    QVERIFY(stream.cutDone);
    QCOMPARE(stream.measured, qint64(content.size()));
    QCOMPARE(QFileInfo(path).size(), cut);
    QCOMPARE(memo_->TextLength(), qsizetype(cut));
    QCOMPARE(WholeText(*memo_), content.first(cut));
}

// The parts of a large read run on threads of their own. Another program
// cuts the file down once the part behind the first has been read whole and
// while the first is being read: the read ends where the first part found the
// end, and counts nothing of the part behind it. The first part is held at
// the first page it fills, the part behind at its last.
void FaultsTest::file_shrinking_between_parts_ends_at_the_short_part() {
    SKIP_UNLESS_ROOT("holding the pages a read fills");
    if (std::thread::hardware_concurrency() < 2)
        QSKIP("with one processor the read runs in one part");
    // Small pages in the page cache, so that a read takes few at a time.
    ScratchMount disk(Path("disk"), "tmpfs", "size=64m");
    if (!disk.Mounted())
        QSKIP("tmpfs cannot be mounted here");
    const qint64 count = 20 * MiB;
    const qint64 cut = MiB;
    const QString path = Path("disk/shrinking");
    const QByteArray content = NumberedLines(count).first(count);
    WriteFile(path, content);
    Pages buffer(count);
    QVERIFY(buffer.Data());
    char* first = buffer.Data();
    char* last = buffer.Data() + count - HeldPages::Size();
    HeldPages held({first, last});
    if (!held.Holding())
        QSKIP("page faults cannot be handled here (userfaultfd)");
    const int handle = ::open(Local(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(handle >= 0);
    bool behindRead = false;
    bool cutDone = false;
    bool firstHeld = false;
    std::thread cutter([&] {
        behindRead = held.WaitForTouch(last);
        held.Release(last);
        cutDone = behindRead && ::truncate(Local(path).constData(), cut) == 0;
        firstHeld = held.WaitForTouch(first);
        held.Release(first);
    });
    qint64 filled = -1;
    const QString failure =
        FailureOf([&] { filled = ReadFileInParallel(handle, 0, buffer.Data(), count); });
    cutter.join();
    ::close(handle);
    QVERIFY2(behindRead && firstHeld, "the read did not run in parts");
    QVERIFY(cutDone);
    QCOMPARE(failure, QString());
    QCOMPARE(filled, cut);
    QVERIFY(QByteArrayView(buffer.Data(), cut) == QByteArrayView(content).first(cut));
}

// A read that fails in the last part, which runs on a thread of its own,
// fails the whole read: the last page of the buffer cannot be written, so
// the part's read stops there with a fault.
void FaultsTest::failed_read_of_a_part_fails_the_read() {
    if (std::thread::hardware_concurrency() < 2)
        QSKIP("with one processor the read runs in one part");
    const qint64 count = 20 * MiB;
    const QString path = Path("large");
    WriteFile(path, NumberedLines(count));
    Pages buffer(count);
    QVERIFY(buffer.Data());
    char* last = buffer.Data() + count - HeldPages::Size();
    QVERIFY(::mprotect(last, size_t(HeldPages::Size()), PROT_READ) == 0);
    const int handle = ::open(Local(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(handle >= 0);
    const QString failure = FailureOf([&] { ReadFileInParallel(handle, 0, buffer.Data(), count); });
    ::close(handle);
    QCOMPARE(failure, QStringLiteral("EReadError: Stream read error"));
}

void FaultsTest::capacity_follows_a_memory_limit_data() {
    QTest::addColumn<int>("resource");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("fits");
    const std::pair<const char*, int> limits[] = {{"address space", RLIMIT_AS},
                                                  {"data", RLIMIT_DATA}};
    const std::pair<qint64, bool> sizes[] = {{0, true}, {24, true}, {40, true}, {52, false}};
    for (const auto& [name, resource] : limits)
        for (const auto& [mebibytes, fits] : sizes)
            QTest::addRow("%s, %lld MiB", name, mebibytes) << resource << mebibytes * MiB << fits;
}

// Under a limit set Headroom above what the process uses, that much more
// memory can be had when it leaves the reserve, 16 MiB, free: 40 MiB does,
// 52 MiB not. Each fits without the limit.
void FaultsTest::capacity_follows_a_memory_limit() {
    QFETCH(int, resource);
    QFETCH(qint64, bytes);
    QFETCH(bool, fits);
    constexpr qint64 Headroom = 64 * MiB;
    const ChildEnd end = InChild([&] {
        const bool before = memo_->CanTake(bytes);
        const char* used = resource == RLIMIT_AS ? "VmSize:" : "VmData:";
        const rlimit limit{rlim_t(ProcessMemory(used) + Headroom), RLIM_INFINITY};
        if (::setrlimit(__rlimit_resource_t(resource), &limit) != 0)
            return QByteArray("<no limit>");
        const bool after = memo_->CanTake(bytes);
        return QByteArray(before ? "fits" : "refused") + ", " + (after ? "fits" : "refused");
    });
    if (end.output.startsWith("refused,"))
        QSKIP("the machine has less memory to give than the limit leaves");
    QCOMPARE(end.output, QByteArray("fits, ") + (fits ? "fits" : "refused"));
}

// Under an address-space limit the memory for a text cannot be had although
// the system has plenty: the load must be refused with the text kept and
// the program alive.
void FaultsTest::memory_limit_refuses_the_text_without_dying() {
    if (UnderAddressSanitizer())
        QSKIP("AddressSanitizer reserves more address space than any limit allows");
    const QString path = Path("large");
    WriteFile(path, QByteArray("x\n").repeated(32 * 1024 * 1024));
    memo_->SetText("kept");
    const ChildEnd end = InChild([&] {
        const rlim_t headroom = 96 * 1024 * 1024;
        rlimit limit{rlim_t(ProcessMemory("VmSize:")) + headroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        const QByteArray report = FailureOf([&] { Lines().LoadFromFile(path); }).toUtf8();
        return report + '\n' + WholeText(*memo_);
    });
    qInfo("under the limit: %s", end.output.split('\n').value(0).constData());
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    QCOMPARE(end.output, QByteArray("EInvalidOperation: Text exceeds memo capacity\nkept"));
}

// In a container the machine has memory to spare while the container's limit
// would get the program killed: the limit decides.
void FaultsTest::container_memory_limit_refuses_the_text_without_dying() {
    if (UnderAddressSanitizer())
        QSKIP("AddressSanitizer's shadow memory counts against the limit");
    SKIP_UNLESS_ROOT("making a memory cgroup");
    const QString group = LimitedMemoryGroup(256 * 1024 * 1024);
    if (group.isEmpty())
        QSKIP("no memory cgroup can be made here (needs a cgroup file system)");
    const QString path = Path("large");
    WriteFile(path, QByteArray("x\r\n").repeated(140 * 1024 * 1024));
    memo_->SetText("kept");
    const ChildEnd end = InChild([&] {
        std::ofstream(QFile::encodeName(group + "/cgroup.procs").constData()) << ::getpid();
        const QByteArray report = FailureOf([&] { Lines().LoadFromFile(path); }).toUtf8();
        return report + '\n' + WholeText(*memo_);
    });
    QDir().rmdir(group);
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    QCOMPARE(end.output, QByteArray("EInvalidOperation: Text exceeds memo capacity\nkept"));
}

void FaultsTest::container_memory_limit_takes_short_lines_that_fit_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("fits");
    constexpr qint64 FileSize = 32 * MiB;
    // Bare LFs double the text; every other line kind leaves room to spare.
    QTest::newRow("bare LF lines, room for twice the file")
        << QByteArray("\n") << 112 * MiB << true;
    QTest::newRow("bare LF lines, room for the file only") << QByteArray("\n") << 56 * MiB << false;
    QTest::newRow("empty CR LF lines") << QByteArray("\r\n") << 72 * MiB << true;
    QTest::newRow("lines of one character") << QByteArray("a\n") << 96 * MiB << true;
    QTest::newRow("lines of three characters, too little room")
        << QByteArray("abc\n") << FileSize << false;
}

// A text of short lines in a container loads when the container has room for
// what the load really takes (the normalised text and its index) and is
// refused before it is read when it has not; the program is never killed.
void FaultsTest::container_memory_limit_takes_short_lines_that_fit() {
    QFETCH(QByteArray, line);
    QFETCH(qint64, limit);
    QFETCH(bool, fits);
    if (UnderAddressSanitizer())
        QSKIP("AddressSanitizer's shadow memory counts against the limit");
    SKIP_UNLESS_ROOT("making a memory cgroup");
    const QString group = LimitedMemoryGroup(limit);
    if (group.isEmpty())
        QSKIP("no memory cgroup can be made here (needs a cgroup file system)");
    const QString path = Path("short-lines");
    const QByteArray text = line.repeated(32 * MiB / line.size());
    WriteFile(path, text);
    const qsizetype normalized = text.size() + (line.endsWith("\r\n") ? 0 : text.count('\n'));
    memo_->SetText("kept");
    const ChildEnd end = InChild([&] {
        std::ofstream(QFile::encodeName(group + "/cgroup.procs").constData()) << ::getpid();
        const QByteArray report = FailureOf([&] { Lines().LoadFromFile(path); }).toUtf8();
        return report + '\n' + QByteArray::number(memo_->TextLength());
    });
    QDir().rmdir(group);
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    const QByteArray expected = fits ? "\n" + QByteArray::number(normalized)
                                     : "EInvalidOperation: Text exceeds memo capacity\n4";
    QCOMPARE(end.output, expected);
}

void FaultsTest::names_of_non_files_fail_at_once_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exactSaveReason");
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("fifo with a writer") << "fifo" << true;
    QTest::newRow("fifo without a writer") << "lonely-fifo" << true;
    QTest::newRow("link to /dev/zero") << "zero-link" << true;
    QTest::newRow("/dev/zero") << "/dev/zero" << true;
    QTest::newRow("/dev/null") << "/dev/null" << true;
    QTest::newRow("/dev/urandom") << "/dev/urandom" << true;
    // Its link ends in the pipe, which has no path to create a file at.
    QTest::newRow("/dev/stdin on a pipe") << "/dev/stdin" << false;
}

// Nothing that is not a regular file is read or written, and nothing
// waits: each name fails at once with the reason.
void FaultsTest::names_of_non_files_fail_at_once() {
    QFETCH(QString, name);
    QFETCH(bool, exactSaveReason);
    const QString path = name.startsWith('/') ? name : Path(name);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Local(Path("socket")).constData(), sizeof address.sun_path - 1);
    QVERIFY(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(socket, 1) == 0);
    QVERIFY(::mkfifo(Local(Path("fifo")).constData(), 0666) == 0);
    const int fifoWriter = ::open(Local(Path("fifo")).constData(), O_RDWR);
    QVERIFY(::mkfifo(Local(Path("lonely-fifo")).constData(), 0666) == 0);
    QVERIFY(::symlink("/dev/zero", Local(Path("zero-link")).constData()) == 0);
    memo_->SetText("kept");

    const ChildEnd end = InChild(
        [&] {
            int stdinPipe[2];
            if (::pipe(stdinPipe) != 0 || ::dup2(stdinPipe[0], STDIN_FILENO) < 0)
                return QByteArray("<no pipe>");
            const QByteArray load = FailureOf([&] { Lines().LoadFromFile(path); }).toUtf8();
            const QByteArray save = FailureOf([&] { Lines().SaveToFile(path); }).toUtf8();
            return load + '\n' + save + '\n' + WholeText(*memo_);
        },
        10);
    ::close(socket);
    ::close(fifoWriter);
    QVERIFY2(end.signal == 0, end.signal == SIGALRM ? "hung" : "killed");
    const QList<QByteArray> parts = end.output.split('\n');
    QCOMPARE(parts.size(), 3);
    const QString unsupported = QStringLiteral("Operation not supported");
    QCOMPARE(QString::fromUtf8(parts[0]),
             QStringLiteral("EFOpenError: Cannot open file \"%1\". %2").arg(path, unsupported));
    const QString savePrefix =
        QStringLiteral("EFCreateError: Cannot create file \"%1\". ").arg(path);
    if (exactSaveReason)
        QCOMPARE(QString::fromUtf8(parts[1]), savePrefix + unsupported);
    else
        QVERIFY2(parts[1].startsWith(savePrefix.toUtf8()), parts[1].constData());
    QCOMPARE(parts[2], QByteArray("kept"));
    QVERIFY(S_ISSOCK(Status(Path("socket")).st_mode));
    for (const char* fifo : {"fifo", "lonely-fifo"})
        QVERIFY(S_ISFIFO(Status(Path(fifo)).st_mode));
}

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"
