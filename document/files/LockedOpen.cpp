/*
 * Turns a path into a descriptor for a locked regular file, or into an errno code. The kind is
 * checked on the caller's status before the open and on the fstat result after it, and each
 * failure returns a LockedFile that carries only the code.
 */
#include "document/files/LockedOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {
int KindProblem(const struct stat& status) {
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : EOPNOTSUPP;
}

LockedFile Failure(int code) {
    LockedFile failure;
    failure.error = code;
    return failure;
}
} // namespace

LockedFile OpenLocked(const QByteArray& path, const struct stat& kind, int flags, int lock) {
    if (const int problem = KindProblem(kind))
        return Failure(problem);
    LockedFile file;
    file.fd = FileDescriptor(::open(path.constData(), flags | O_NONBLOCK));
    if (!file.fd)
        return Failure(errno);
    if (::fstat(file.fd.Get(), &file.status) != 0)
        return Failure(errno);
    if (const int problem = KindProblem(file.status))
        return Failure(problem);
    // Any flock error but EWOULDBLOCK lets the file through unlocked.
    if (::flock(file.fd.Get(), lock | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Failure(errno);
    // F_SETFL replaces the status flags as a whole, so they are read first.
    const int status = ::fcntl(file.fd.Get(), F_GETFL);
    if (status < 0 || ::fcntl(file.fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return Failure(errno);
    return file;
}
