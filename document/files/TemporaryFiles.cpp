/*
 * Names the temporary files that stand beside a target and clears away those left over. The prefix
 * made by TemporaryPrefix ties the two together: TemporaryName adds random characters to it, and
 * RemoveLeftTemporaries splits it into folder and name start to find entries of the same form.
 * Each match is then checked for kind, owner, links, lock and identity before it is unlinked.
 */
#include "document/files/TemporaryFiles.h"

#include "document/files/FileDescriptor.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>

namespace {
constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr qsizetype RandomLength = 6;
constexpr char Mark[] = ".pero-";
constexpr qsizetype DigestLength = 8;

QByteArray DirectoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // For "/notes" the part before the slash is empty, so the root is named outright.
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray BaseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

long NameLimit(const QByteArray& directory) {
    // pathconf gives -1 both on failure and where there is no limit; NAME_MAX serves for either.
    const long limit = ::pathconf(directory.constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// The name itself where the whole temporary name fits the folder's limit;
// otherwise its start, not cut inside a UTF-8 character, and '~' with a
// digest of the whole name.
QByteArray NamePart(const QByteArray& name, long limit) {
    // The dot, the mark and the random part take 1 + 6 + 6 = 13 bytes. With a limit of 255, names
    // of up to 242 bytes stay whole; a longer one keeps at most 233, and with '~' and 8 digits of
    // digest the total is 255 again.
    const qsizetype around = 1 + qsizetype(sizeof Mark - 1) + RandomLength;
    if (around + name.size() <= limit)
        return name;
    const QByteArray digest =
        QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(DigestLength);
    qsizetype keep = qMax<qsizetype>(0, limit - around - 1 - DigestLength);
    // name[keep] is the first byte left out. If it continues a character, the cut moves back to
    // that character's start, at most three steps, as UTF-8 has no more than three continuation
    // bytes in a character.
    for (int back = 0; back < 3 && keep > 0 && (uchar(name[keep]) & 0xc0) == 0x80; ++back)
        --keep;
    return name.left(keep) + '~' + digest;
}

bool IsRandomPart(const char* part) {
    for (qsizetype i = 0; i < RandomLength; ++i) {
        // strchr also finds the closing NUL of Letters, so the end of a short name is tested for
        // on its own; this also keeps the loop from reading past it.
        if (part[i] == '\0' || std::strchr(Letters, part[i]) == nullptr)
            return false;
    }
    return part[RandomLength] == '\0';
}

// The file at name in folder when it is certainly a left one: see
// RemoveLeftTemporaries.
void RemoveIfLeft(int folder, const char* name, uid_t owner) {
    struct stat seen {};
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != owner || seen.st_nlink != 1)
        return;
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // O_NONBLOCK keeps the open from waiting should the name have become a FIFO since fstatat. A
    // file its owner may write but not read is opened for writing instead, as flock works with
    // either.
    FileDescriptor fd(::openat(folder, name, O_RDONLY | Flags));
    if (!fd)
        fd = FileDescriptor(::openat(folder, name, O_WRONLY | Flags));
    // Where locks cannot be taken, a save writing it cannot be told apart.
    if (!fd || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat held {};
    // The name may have passed to another file between fstatat and openat, so the opened file must
    // have the same device and inode as the one that was checked.
    if (::fstat(fd.Get(), &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino)
        ::unlinkat(folder, name, 0);
}
} // namespace

QByteArray TemporaryPrefix(const QByteArray& target) {
    const QByteArray directory = DirectoryOf(target);
    return directory + "/." + NamePart(BaseNameOf(target), NameLimit(directory)) + Mark;
}

QByteArray TemporaryName(const QByteArray& prefix) {
    QByteArray random(RandomLength, Qt::Uninitialized);
    // The size of Letters counts its closing NUL, so 1 is taken off and the index runs from 0 to
    // 61.
    for (char& c : random)
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return prefix + random;
}

void RemoveLeftTemporaries(const QByteArray& prefix, uid_t owner) {
    // A folder that may be written but not read keeps what it holds.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(DirectoryOf(prefix).constData()),
                                                      &::closedir);
    if (!listing)
        return;
    const QByteArray start = BaseNameOf(prefix);
    QList<QByteArray> left;
    // Names are gathered first and removed afterwards, as removing entries while readdir goes
    // through the folder could disturb the listing. The listing stays open throughout, since its
    // descriptor is the folder the removals work in.
    while (const dirent* entry = ::readdir(listing.get())) {
        if (std::strncmp(entry->d_name, start.constData(), size_t(start.size())) == 0 &&
            IsRandomPart(entry->d_name + start.size()))
            left.append(entry->d_name);
    }
    for (const QByteArray& name : left)
        RemoveIfLeft(::dirfd(listing.get()), name.constData(), owner);
}
