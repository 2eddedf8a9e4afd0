#include "document/files/FileReplacement.h"

#include "document/files/FileAttributes.h"
#include "document/files/FileErrors.h"
#include "document/files/LockedOpen.h"
#include "document/files/TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {
constexpr int MaxLinkHops = 40;
constexpr int TemporaryNameAttempts = 100;
constexpr int OpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;

QByteArray DirectoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The last close of the replaced file frees its blocks, which on a file
// system that discards them at once takes about as long as writing the new
// content did. The new content is safe by then, so the save does not wait:
// the descriptor closes on a thread of its own, which the next such close
// and the end of the program wait for; here when no thread can be had.
class ReplacedFileCloser {
public:
    void Close(FileDescriptor replaced) {
        if (closing_.joinable())
            closing_.join();
        try {
            closing_ = std::jthread([](FileDescriptor) {}, std::move(replaced));
        } catch (const std::system_error&) {
        }
    }

private:
    std::jthread closing_;
};

void CloseInBackground(FileDescriptor replaced) {
    static ReplacedFileCloser closer;
    closer.Close(std::move(replaced));
}

// Whether name is still the file open at fd. Under its lock no other save
// removes it any more.
bool StillNamed(int fd, const QByteArray& name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Makes a rename in the folder survive a crash; false when it cannot, also
// when the folder cannot be opened to be flushed (one the user may write to
// but not read).
bool SyncDirectory(const QByteArray& directory) {
    FileDescriptor fd(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.Get()) == 0;
}
} // namespace

FileReplacement::FileReplacement(const QByteArray& fileName)
    : fileName_(fileName), target_(fileName) {
    struct stat status {};
    if (FindTarget(status))
        OpenExisting(status);
    else
        OpenNew();
}

// A failed save leaves no temporary file, and no new file where none was.
FileReplacement::~FileReplacement() {
    if (published_)
        return;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    else if (createdNew_)
        ::unlink(target_.constData());
}

// Follows symbolic links to the file they end at, so that the links stay;
// false when that file does not exist yet.
bool FileReplacement::FindTarget(struct stat& status) {
    for (int hops = 0;; ++hops) {
        if (::lstat(target_.constData(), &status) != 0) {
            if (errno != ENOENT)
                Fail(errno);
            return false;
        }
        if (!S_ISLNK(status.st_mode))
            return true;
        if (hops == MaxLinkHops)
            Fail(ELOOP);
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(target_.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            Fail(errno);
        link.truncate(length);
        target_ = link.startsWith('/') ? link : DirectoryOf(target_) + '/' + link;
    }
}

void FileReplacement::Fail(int code) const {
    Raise<EFCreateError>(CreateErrorMessage(fileName_, code));
}

// Opening the old file for writing asks the system whether it may be
// changed at all (read-only, read-only file system, running program); the
// exclusive lock keeps cooperating readers and writers out.
void FileReplacement::OpenExisting(const struct stat& status) {
    // Not through a link put in its place since it was looked at.
    LockedFile target = OpenLocked(target_, status, OpenFlags | O_NOFOLLOW, LOCK_EX);
    if (target.error != 0)
        Fail(target.error);
    const QByteArray prefix = TemporaryPrefix(target_);
    RemoveLeftTemporaries(prefix, target.status.st_uid);
    if (target.status.st_nlink == 1 && CreateTemporary(prefix, &target)) {
        targetLock_ = std::move(target.fd);
        return;
    }
    inPlace_ = true;
    originalSize_ = target.status.st_size;
    output_ = std::move(target.fd);
}

// A new file appears complete or not at all; where no temporary file can be
// made, it is created directly, and its failure is the one reported.
void FileReplacement::OpenNew() {
    if (CreateTemporary(TemporaryPrefix(target_), nullptr))
        return;
    FileDescriptor created(::open(target_.constData(), OpenFlags | O_CREAT | O_EXCL, 0666));
    if (!created)
        Fail(errno);
    inPlace_ = true;
    createdNew_ = true;
    output_ = std::move(created);
}

bool FileReplacement::CreateTemporary(const QByteArray& prefix, const LockedFile* original) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const QByteArray name = TemporaryName(prefix);
        // Private until it has the old file's owner and rights, so that no
        // one else can open it meanwhile; a new file gets the usual mode.
        FileDescriptor fd(
            ::open(name.constData(), OpenFlags | O_CREAT | O_EXCL, original ? 0600 : 0666));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            return false;
        // Locked from the start, so that a later save does not take it for
        // one a killed save left. Someone who opened it meanwhile and holds
        // a lock, or a save that took it for a left one and removed it before
        // the lock: another name. Where locks are not supported it is
        // written anyway, and no save removes it.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (!StillNamed(fd.Get(), name))
                continue;
        } else if (errno == EWOULDBLOCK) {
            ::unlink(name.constData());
            continue;
        }
        if (original && !TakeAttributes(original->fd.Get(), original->status, fd.Get())) {
            ::unlink(name.constData());
            return false;
        }
        temporary_ = name;
        output_ = std::move(fd);
        return true;
    }
    return false;
}

bool FileReplacement::Reserve(int output, qint64 end) {
    if (!inPlace_ || end <= reserved_)
        return true;
    // The system call itself: where a file system cannot reserve room,
    // posix_fallocate would emulate it by reading every block of a file that
    // is open only for writing, and fail with EBADF.
    const int result = ::fallocate(output, 0, 0, end) == 0 ? 0 : errno;
    if (result == 0 || result == EOPNOTSUPP || result == EINVAL) {
        reserved_ = end;
        return true;
    }
    struct stat status {};
    if (::fstat(output, &status) != 0 ||
        (status.st_size > originalSize_ && ::ftruncate(output, originalSize_) != 0))
        Raise<EWriteError>();
    errno = result;
    return false;
}

void FileReplacement::StartWriteback(int output, qint64 end) {
    const qint64 whole = end - end % WritePiece;
    if (whole <= writebackEnd_)
        return;
    ::sync_file_range(output, writebackEnd_, whole - writebackEnd_, SYNC_FILE_RANGE_WRITE);
    writebackEnd_ = whole;
}

void FileReplacement::Finish(int output, qint64 length) {
    if (inPlace_ && ::ftruncate(output, length) != 0)
        Raise<EWriteError>();
    if (::fsync(output) != 0)
        Raise<EWriteError>();
}

void FileReplacement::Publish() {
    if (temporary_.isEmpty()) {
        published_ = true;
        return;
    }
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        Raise<EWriteError>();
    published_ = true;
    const bool synced = SyncDirectory(DirectoryOf(target_));
    if (targetLock_)
        CloseInBackground(std::move(targetLock_));
    if (!synced)
        Raise<EWriteError>();
}
