#pragma once

#include "document/files/FileDescriptor.h"

#include <QByteArray>
#include <sys/stat.h>

// A regular file opened and locked, or the errno code of why not.
struct LockedFile {
    FileDescriptor fd;
    // The open file's, as fstat found it.
    struct stat status {};
    int error = 0;
};

// Opens the file at path with flags and takes the advisory lock (LOCK_SH or
// LOCK_EX) without waiting for it. kind is what stat or lstat found at path
// before: only a regular file is opened, so that opening has no side effects
// on a device, and the open file is checked again, as it may have been
// swapped meanwhile. The open does not block, so a FIFO put there cannot wait
// for a writer; the descriptor blocks again once it is known to be a regular
// file. Where locks are not supported the file is opened anyway. The errors:
// EISDIR or EOPNOTSUPP for what is no regular file, EWOULDBLOCK when another
// holds a lock that excludes this one, or what a system call reported.
LockedFile OpenLocked(const QByteArray& path, const struct stat& kind, int flags, int lock);
