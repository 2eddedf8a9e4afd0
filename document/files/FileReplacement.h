#pragma once

#include "document/files/FileDescriptor.h"

#include <QByteArray>
#include <QtGlobal>

struct LockedFile;
struct stat;

// Replacing a file's content so that the old content survives until the new
// one is complete on disk. The new content goes to a fresh temporary file in
// the same folder, which then takes the old file's place by rename; the old
// file's owner, group, ACL, user.* extended attributes and permission bits
// go with it. A symbolic link stays and its target is replaced. A file with
// several hard links, or one whose owner or rights cannot be kept, or in a
// folder where no temporary file can be made, is written in place, its new
// size reserved first, so that a full disk fails before an old byte changes.
// A save of an existing file first removes the temporary files that killed
// saves of it left.
class FileReplacement {
public:
    // A save writes up to the next mebibyte of the file at a time, as dd
    // with bs=1M does. For a larger write the system fills its page cache
    // in 2 MiB pieces, taken from the free memory blocks that a virtual
    // machine hands back to its host; every first touch of such a piece
    // then waits for the host, which made one large write several times
    // slower than dd's.
    static constexpr qint64 WritePiece = 1 << 20;

    // Finds the file that gets the new content and opens the output. Raises
    // EFCreateError, and then nothing on disk has changed.
    explicit FileReplacement(const QByteArray& fileName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The descriptor to write the new content to; the caller closes it.
    FileDescriptor TakeOutput() { return std::move(output_); }
    // Makes sure the output can grow to `end` bytes; false (errno set) when
    // the disk has no room, with the file as it was. Raises EWriteError when
    // the file cannot be put back as it was.
    bool Reserve(int output, qint64 end);
    // Sends the whole pieces written before `end` to the disk without
    // waiting, so that writing and flushing overlap and Finish waits for
    // the rest only. Failures show at Finish.
    void StartWriteback(int output, qint64 end);
    // Cuts the output to `length` bytes and flushes it to disk. Raises
    // EWriteError.
    void Finish(int output, qint64 length);
    // Puts the written, closed output in the old file's place and flushes
    // the folder. Raises EWriteError; once the rename is done, a failure to
    // flush the folder leaves the new content in place, not yet safe from a
    // crash.
    void Publish();

private:
    [[noreturn]] void Fail(int code) const;
    bool FindTarget(struct stat& status);
    void OpenExisting(const struct stat& status);
    void OpenNew();
    bool CreateTemporary(const QByteArray& prefix, const LockedFile* original);

    QByteArray fileName_;
    QByteArray target_;
    QByteArray temporary_;
    FileDescriptor output_;
    FileDescriptor targetLock_;
    bool inPlace_ = false;
    bool createdNew_ = false;
    bool published_ = false;
    qint64 originalSize_ = 0;
    qint64 reserved_ = 0;
    qint64 writebackEnd_ = 0;
};
