#pragma once

#include "document/files/FileDescriptor.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QtGlobal>
#include <memory>

class FileReplacement;

// A sequence of bytes with a position.
class TStream {
public:
    enum class Origin { Beginning, Current, End };

    virtual ~TStream() = default;

    // The bytes moved: 0 at the end of the data, -1 when the system call
    // failed (errno says why). Fewer than asked is no failure.
    virtual qint64 Read(void* buffer, qint64 count) = 0;
    // Reads count bytes at once where the stream can do that faster than
    // Read can, moving past them; returns how many it read, fewer at the end
    // of the data, and 0 where it cannot. Raises EReadError.
    virtual qint64 ReadAtOnce(void*, qint64) { return 0; }
    virtual qint64 Write(const void* buffer, qint64 count) = 0;
    // The new position, or -1.
    virtual qint64 Seek(qint64 offset, Origin origin) = 0;

    qint64 Position() { return Seek(0, Origin::Current); }
    // Found by seeking to the end and back; -1 when the stream cannot seek.
    // Raises EReadError when it cannot seek back, as the stream would then
    // be read from the wrong place.
    virtual qint64 Size();
    // Writes all bytes, over as many writes as it takes; raises EWriteError
    // when a write fails or moves nothing.
    void WriteBuffer(const char* data, qint64 count);
};

// A stream on a file descriptor, which it closes when it goes.
class THandleStream : public TStream {
public:
    explicit THandleStream(int handle = -1) : handle_(handle) {}
    THandleStream(const THandleStream&) = delete;
    THandleStream& operator=(const THandleStream&) = delete;

    int Handle() const { return handle_.Get(); }
    // On a descriptor that does not block, waits for data when there is
    // none yet, up to WaitLimitMs in all from the first wait; then fails
    // with ETIMEDOUT, as such a stream has no end in sight.
    qint64 Read(void* buffer, qint64 count) override;
    // A large regular file is read on several threads.
    qint64 ReadAtOnce(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, Origin origin) override;

protected:
    void SetHandle(FileDescriptor handle) { handle_ = std::move(handle); }
    // Closes the descriptor now; false when the system reports a failure.
    bool CloseHandle() { return handle_.Close(); }

private:
    static constexpr qint64 WaitLimitMs = 500;

    bool WaitForData();

    FileDescriptor handle_;
    QDeadlineTimer waitLimit_{QDeadlineTimer::Forever};
};

// A named file. Opened for reading it holds a shared advisory lock, so a
// cooperating writer holding an exclusive one refuses the open. Created for
// writing, it writes the new content beside the old file and Commit replaces
// the old content in one step; without Commit the file stays as it was.
class TFileStream : public THandleStream {
public:
    enum class Mode { OpenRead, Create };

    // Raises EFOpenError (OpenRead) or EFCreateError (Create).
    TFileStream(const QByteArray& fileName, Mode mode);
    ~TFileStream() override;

    qint64 Write(const void* buffer, qint64 count) override;
    // Makes room for a content of `size` bytes before any of it is written,
    // so that a file written in place is refused whole by a full disk rather
    // than changed up to where the room ran out. Raises EWriteError; the
    // file is then as it was.
    void Reserve(qint64 size);
    // Makes everything written the file's whole content, safely on disk.
    // Raises EWriteError; the old content is then still there.
    void Commit();

private:
    std::unique_ptr<FileReplacement> replacement_;
};
