// Faults a user can meet while loading and saving: a disk that fills up under
// a file size limit, a read-only file system, a save killed half-way, a file
// that changes while it is read, a memory limit, and names of things that
// are not files. Each runs the real code on real files; cases that could
// hang or be killed run in a child process.

#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "file_fixture.h"
#include "privileges.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lines of CR LF text, numbered from `first`, about `bytes` long.
QByteArray NumberedLines(qsizetype bytes, int first = 0) {
    QByteArray text;
    text.reserve(bytes + 16);
    for (int line = first; text.size() < bytes; ++line)
        text += QByteArray::number(line).rightJustified(9, '0') + "\r\n";
    return text;
}

// The message of the Exception that work raises, "" when it raises none.
QByteArray FailureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& failure) {
        return (failure.ClassName() + ": " + failure.Message()).toUtf8();
    }
    return {};
}

// What a child process wrote, or how it ended when it did not exit: a child
// that hangs is stopped by an alarm.
struct ChildEnd {
    QByteArray output;
    int signal = 0;
};

ChildEnd InChild(const std::function<QByteArray()>& work, unsigned seconds = 30) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {"<no pipe>", 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::alarm(seconds);
        const QByteArray output = work();
        [[maybe_unused]] const ssize_t written =
            ::write(pipeEnds[1], output.constData(), size_t(output.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        end.output.append(chunk, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

// A tmpfs of its own, unmounted when it goes; needs root.
class Mount {
public:
    explicit Mount(const QString& path) : path_(Local(path)) {
        QDir().mkpath(path);
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~Mount() {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};

qint64 VirtualMemorySize() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return qint64(std::stoll(line.substr(7))) * 1024;
    return 0;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void file_size_limit_keeps_the_old_file();
    void read_only_file_system_refuses_the_save();
    void killed_save_leaves_old_or_new_content();
    void file_growing_while_read_gives_a_prefix();
    void file_shrinking_while_read_gives_a_prefix();
    void memory_limit_refuses_the_text_without_dying();
    void container_memory_limit_refuses_the_text_without_dying();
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

// Where no small file system can be mounted, a file size limit makes the
// disk full: the rename path, the in-place path and a new file all fail
// before an old byte changes.
void FaultsTest::file_size_limit_keeps_the_old_file() {
    WriteFile(Path("single"), "old single");
    WriteFile(Path("linked"), "old linked");
    QVERIFY(::link(Local(Path("linked")).constData(), Local(Path("other-name")).constData()) == 0);
    memo_->SetText(NumberedLines(256 * 1024));
    const ChildEnd end = InChild([&] {
        rlimit limit{64 * 1024, 64 * 1024};
        std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QByteArray messages;
        for (const char* name : {"single", "linked", "fresh"})
            messages += FailureOf([&] { Lines().SaveToFile(Path(name)); }) + '\n';
        return messages;
    });
    QCOMPARE(end.signal, 0);
    QCOMPARE(end.output, QByteArray("EWriteError: Stream write error\n").repeated(3));
    QCOMPARE(ReadFile(Path("single")), QByteArray("old single"));
    QCOMPARE(ReadFile(Path("linked")), QByteArray("old linked"));
    QCOMPARE(Entries(), QStringList({"linked", "other-name", "single"}));
}

void FaultsTest::read_only_file_system_refuses_the_save() {
    SKIP_UNLESS_ROOT("mounting a read-only file system");
    Mount disk(Path("disk"));
    if (!disk.Mounted())
        QSKIP("tmpfs cannot be mounted here");
    const QString existing = Path("disk/existing");
    WriteFile(existing, "old\r\n");
    QVERIFY(disk.MakeReadOnly());
    memo_->SetText("new");
    const QString refused = QStringLiteral("EFCreateError: Cannot create file \"%1\". "
                                           "Read-only file system");
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(existing); }), refused.arg(existing).toUtf8());
    QCOMPARE(FailureOf([&] { Lines().SaveToFile(Path("disk/new")); }),
             refused.arg(Path("disk/new")).toUtf8());
    QCOMPARE(Entries(Path("disk")), QStringList({"existing"}));
    Lines().LoadFromFile(existing);
    QCOMPARE(memo_->Text().toByteArray(), QByteArray("old\r\n"));
}

// A save killed at any moment leaves the old content or the new one, never
// a mix; only a hidden temporary file may stay behind.
void FaultsTest::killed_save_leaves_old_or_new_content() {
    const QByteArray old = NumberedLines(6 * 1024 * 1024);
    const QByteArray fresh = NumberedLines(9 * 1024 * 1024, 5000000);
    const QString target = Path("target");
    memo_->SetText(fresh);
    QElapsedTimer timer;
    timer.start();
    Lines().SaveToFile(Path("measure"));
    const qint64 saveMicroseconds = qMax<qint64>(timer.nsecsElapsed() / 1000, 1000);
    QFile::remove(Path("measure"));

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, one save takes %lld us", seed, saveMicroseconds);
    QRandomGenerator random(seed);
    int oldSeen = 0;
    int newSeen = 0;
    for (int round = 0; round < 16; ++round) {
        WriteFile(target, old);
        const pid_t child = ::fork();
        if (child == 0) {
            Lines().SaveToFile(target);
            ::_exit(0);
        }
        ::usleep(useconds_t(random.bounded(qint64(saveMicroseconds * 5 / 4))));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const QByteArray held = ReadFile(target);
        QVERIFY2(held == old || held == fresh,
                 qPrintable(QStringLiteral("round %1 (seed %2): %3 bytes of a mix")
                                .arg(round)
                                .arg(seed)
                                .arg(held.size())));
        (held == old ? oldSeen : newSeen) += 1;
        for (const QString& name : Entries()) {
            QVERIFY2(name == "target" || name.startsWith(".target."), qPrintable(name));
            if (name != "target")
                QFile::remove(Path(name));
        }
    }
    qInfo("old content %d times, new content %d times", oldSeen, newSeen);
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
    const QByteArray failure = FailureOf([&] { Lines().LoadFromFile(path); });
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    QCOMPARE(failure, QByteArray());
    const QByteArray held = memo_->Text().toByteArray();
    QVERIFY(held.size() >= 8 * 1024 * 1024);
    QVERIFY(ReadFile(path).startsWith(held));
}

// Another program cuts the file down while it is read.
void FaultsTest::file_shrinking_while_read_gives_a_prefix() {
    const QString path = Path("shrinking");
    const QByteArray content = NumberedLines(32 * 1024 * 1024);
    WriteFile(path, content);
    const pid_t cutter = ::fork();
    if (cutter == 0) {
        for (qint64 size = content.size(); size > 0; size -= 777777)
            ::truncate(Local(path).constData(), size);
        ::truncate(Local(path).constData(), 0);
        ::_exit(0);
    }
    const QByteArray failure = FailureOf([&] { Lines().LoadFromFile(path); });
    ::waitpid(cutter, nullptr, 0);
    QCOMPARE(failure, QByteArray());
    QVERIFY(content.startsWith(memo_->Text()));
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
        rlimit limit{rlim_t(VirtualMemorySize()) + headroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        QByteArray report = FailureOf([&] { Lines().LoadFromFile(path); });
        return report + '\n' + memo_->Text().toByteArray();
    });
    qInfo("under the limit: %s", end.output.split('\n').value(0).constData());
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    QCOMPARE(end.output, QByteArray("EInvalidOperation: Text exceeds memo capacity\nkept"));
}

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
        QByteArray report = FailureOf([&] { Lines().LoadFromFile(path); });
        return report + '\n' + memo_->Text().toByteArray();
    });
    QDir().rmdir(group);
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    QCOMPARE(end.output, QByteArray("EInvalidOperation: Text exceeds memo capacity\nkept"));
}

void FaultsTest::names_of_non_files_fail_at_once_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exactSaveReason");
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("fifo with a writer") << "fifo" << true;
    QTest::newRow("link to /dev/zero") << "zero-link" << true;
    QTest::newRow("/dev/zero") << "/dev/zero" << true;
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
    QVERIFY(::symlink("/dev/zero", Local(Path("zero-link")).constData()) == 0);
    memo_->SetText("kept");

    const ChildEnd end = InChild(
        [&] {
            int stdinPipe[2];
            if (::pipe(stdinPipe) != 0 || ::dup2(stdinPipe[0], STDIN_FILENO) < 0)
                return QByteArray("<no pipe>");
            const QByteArray load = FailureOf([&] { Lines().LoadFromFile(path); });
            const QByteArray save = FailureOf([&] { Lines().SaveToFile(path); });
            return load + '\n' + save + '\n' + memo_->Text().toByteArray();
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
    struct stat status {};
    QVERIFY(::lstat(Local(Path("socket")).constData(), &status) == 0 && S_ISSOCK(status.st_mode));
    QVERIFY(::lstat(Local(Path("fifo")).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
}

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"
