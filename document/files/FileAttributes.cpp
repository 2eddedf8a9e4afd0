#include "document/files/FileAttributes.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The kernel keeps a file's access ACL in this attribute; copied as it
// stands, it keeps the named entries and the owning group's own entry,
// which the group bits of st_mode (the mask where there is an ACL) do not.
constexpr char AccessAcl[] = "system.posix_acl_access";
constexpr int ReadAttempts = 3;

// Reads with one call to learn the size and one to fill; a value that grew
// in between is read again. 0 or the errno code (ENODATA: not there).
int ReadAttribute(int fd, const char* name, QByteArray& value) {
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size <= 0) {
            value.clear();
            return size == 0 ? 0 : errno;
        }
        value.resize(size);
        const ssize_t read = ::fgetxattr(fd, name, value.data(), size_t(size));
        if (read >= 0) {
            value.truncate(read);
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// The names, each ended by a NUL; 0 or the errno code.
int ListAttributes(int fd, QByteArray& names) {
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) {
            names.clear();
            return size == 0 ? 0 : errno;
        }
        names.resize(size);
        const ssize_t listed = ::flistxattr(fd, names.data(), size_t(size));
        if (listed >= 0) {
            names.truncate(listed);
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// A new file in a folder with a default ACL has one of its own; the old
// file's ACL, or none when it has none, replaces it.
bool TakeAccessAcl(int from, int to) {
    QByteArray acl;
    const int read = ReadAttribute(from, AccessAcl, acl);
    if (read == 0)
        return ::fsetxattr(to, AccessAcl, acl.constData(), size_t(acl.size()), 0) == 0;
    if (read != ENODATA && read != ENOTSUP)
        return false;
    return ::fremovexattr(to, AccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool TakeUserAttributes(int from, int to) {
    QByteArray names;
    const int listed = ListAttributes(from, names);
    if (listed != 0)
        return listed == ENOTSUP;
    for (const QByteArray& name : names.split('\0')) {
        if (!name.startsWith("user."))
            continue;
        QByteArray value;
        if (ReadAttribute(from, name.constData(), value) != 0 ||
            ::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}
} // namespace

// The permission bits come last: a change of owner clears the set-user-ID
// and set-group-ID bits, and with an ACL they agree with its entries, so
// setting them changes none.
bool TakeAttributes(int from, const struct stat& original, int to) {
    struct stat created {};
    if (::fstat(to, &created) != 0)
        return false;
    if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
        ::fchown(to, original.st_uid, original.st_gid) != 0)
        return false;
    return TakeAccessAcl(from, to) && TakeUserAttributes(from, to) &&
           ::fchmod(to, original.st_mode & 07777) == 0;
}
