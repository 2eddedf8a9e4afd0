/*
 * Reads and writes named files through a descriptor, with Size and WriteBuffer built on the
 * virtual Seek and Write. A file to be read is opened under a shared lock, and its reads retry
 * after interruptions and wait a bounded time where the descriptor does not block. A file to be
 * created is written to an output taken from FileReplacement, piece by piece, with room reserved
 * before each write. Commit must come last, as it closes the descriptor the other calls work on.
 */
#include "document/files/TFileStream.h"

#include "document/files/FileErrors.h"
#include "document/files/FileReplacement.h"
#include "document/files/LockedOpen.h"
#include "document/files/ParallelRead.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {
[[noreturn]] void FailOpen(const QByteArray& fileName, int code) {
    Raise<EFOpenError>(OpenErrorMessage(fileName, code));
}

// Only regular files are read: a FIFO, socket or device could block or
// never end. A file of size 0 may be one all the same, whose read waits for
// what the system has to say (/proc/kmsg, a trace pipe), so it is read
// without blocking.
FileDescriptor OpenForReading(const QByteArray& fileName) {
    struct stat kind {};
    // stat follows symbolic links, so a link is judged by the file it leads to.
    if (::stat(fileName.constData(), &kind) != 0)
        FailOpen(fileName, errno);
    LockedFile file = OpenLocked(fileName, kind, O_RDONLY | O_NOCTTY | O_CLOEXEC, LOCK_SH);
    if (file.error != 0)
        FailOpen(fileName, file.error);
    if (file.status.st_size == 0) {
        // F_SETFL replaces the whole set of status flags, so the present ones are read first and
        // O_NONBLOCK is added to them.
        const int status = ::fcntl(file.fd.Get(), F_GETFL);
        if (status < 0 || ::fcntl(file.fd.Get(), F_SETFL, status | O_NONBLOCK) != 0)
            FailOpen(fileName, errno);
    }
    return std::move(file.fd);
}

int Whence(TStream::Origin origin) {
    switch (origin) {
    case TStream::Origin::Beginning:
        return SEEK_SET;
    case TStream::Origin::Current:
        return SEEK_CUR;
    case TStream::Origin::End:
        break;
    }
    return SEEK_END;
}

// The system would take an empty name as the current folder's and a name
// cut at a NUL as another file's.
int NameProblem(const QByteArray& fileName) {
    if (fileName.isEmpty())
        return ENOENT;
    return fileName.contains('\0') ? EINVAL : 0;
}

} // namespace

qint64 TStream::Size() {
    const qint64 position = Position();
    if (position < 0)
        return -1;
    // When the seek to the end fails, size is -1 and the position is still put back before that is
    // returned.
    const qint64 size = Seek(0, Origin::End);
    if (Seek(position, Origin::Beginning) != position)
        Raise<EReadError>();
    return size;
}

void TStream::WriteBuffer(const char* data, qint64 count) {
    while (count > 0) {
        const qint64 written = Write(data, count);
        // A write that moves 0 bytes has to end the loop, or the same call would be repeated for
        // ever.
        if (written <= 0)
            Raise<EWriteError>();
        data += written;
        count -= written;
    }
}

qint64 THandleStream::Read(void* buffer, qint64 count) {
    for (;;) {
        const ssize_t moved = ::read(Handle(), buffer, static_cast<size_t>(count));
        if (moved >= 0)
            return moved;
        if (errno == EINTR)
            continue;
        // After a successful wait the read is tried again; it may still find nothing and wait once
        // more against the same deadline. When the wait fails, errno is the one WaitForData left,
        // such as ETIMEDOUT.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitForData())
            return -1;
    }
}

// The limit runs from the first wait: a stream that trickles cannot keep
// the program waiting one short wait after another.
bool THandleStream::WaitForData() {
    // The deadline is set once for the stream's life and is a moment, not a sum of waits, so time
    // between reads counts too. A wait that starts 300 ms after the first has at most 200 ms left,
    // and one after 500 ms fails without polling.
    if (waitLimit_.isForever())
        waitLimit_.setRemainingTime(WaitLimitMs);
    pollfd ready{Handle(), POLLIN, 0};
    for (;;) {
        const qint64 left = waitLimit_.remainingTime();
        const int found = left > 0 ? ::poll(&ready, 1, int(left)) : 0;
        // poll also reports a hang-up or an error as ready; the read that follows then finds out
        // which it is.
        if (found > 0)
            return true;
        if (found == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

qint64 THandleStream::ReadAtOnce(void* buffer, qint64 count) {
    constexpr qint64 ParallelReadSize = 16 * 1024 * 1024;
    struct stat status {};
    // Returning 0 here leaves the position alone, so the caller can fetch everything with Read
    // instead.
    if (count < ParallelReadSize || ::fstat(Handle(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    const qint64 position = Position();
    if (position < 0)
        return 0;
    const qint64 filled = ReadFileInParallel(Handle(), position, static_cast<char*>(buffer), count);
    // The position is set just past the bytes read, so a later Read goes on from there even when
    // fewer came than were asked for.
    if (Seek(position + filled, Origin::Beginning) < 0)
        Raise<EReadError>();
    return filled;
}

qint64 THandleStream::Write(const void* buffer, qint64 count) {
    ssize_t moved;
    do
        moved = ::write(Handle(), buffer, static_cast<size_t>(count));
    while (moved < 0 && errno == EINTR);
    return moved;
}

qint64 THandleStream::Seek(qint64 offset, Origin origin) {
    return ::lseek(Handle(), offset, Whence(origin));
}

TFileStream::TFileStream(const QByteArray& fileName, Mode mode) {
    if (const int problem = NameProblem(fileName)) {
        if (mode == Mode::OpenRead)
            Raise<EFOpenError>(OpenErrorMessage(fileName, problem));
        Raise<EFCreateError>(CreateErrorMessage(fileName, problem));
    }
    if (mode == Mode::OpenRead) {
        SetHandle(OpenForReading(fileName));
        return;
    }
    // From here on, a set replacement_ is what tells a created file from one opened for reading:
    // Write, Reserve and Commit all test it.
    replacement_ = std::make_unique<FileReplacement>(fileName);
    SetHandle(replacement_->TakeOutput());
}

TFileStream::~TFileStream() = default;

qint64 TFileStream::Write(const void* buffer, qint64 count) {
    if (!replacement_)
        return THandleStream::Write(buffer, count);
    const qint64 position = Position();
    // Reserve takes the total size the file will have, not the bytes to add, hence position +
    // count.
    if (position < 0 || !replacement_->Reserve(Handle(), position + count))
        return -1;
    const qint64 piece = FileReplacement::WritePiece;
    // A write stops at the next piece boundary, and the loop in WriteBuffer brings the rest. If a
    // piece were 100 bytes, 250 bytes written at position 30 would go out as 70, 100 and 80.
    const qint64 written = THandleStream::Write(buffer, qMin(count, piece - position % piece));
    if (written > 0)
        replacement_->StartWriteback(Handle(), position + written);
    return written;
}

void TFileStream::Reserve(qint64 size) {
    if (replacement_ && !replacement_->Reserve(Handle(), size))
        Raise<EWriteError>();
}

void TFileStream::Commit() {
    if (!replacement_)
        return;
    replacement_->Finish(Handle(), Position());
    // Closing can report a write error that came late, so it is checked before Publish; a failure
    // here leaves the new content unpublished.
    if (!CloseHandle())
        Raise<EWriteError>();
    replacement_->Publish();
}
