/*
 * Finds the bytes on disk behind names that Qt cannot decode. NativeName rebuilds a path part by
 * part and searches a folder only for a part that holds U+FFFD and is not found as encoded.
 * UndecodableEntries lists a folder through the same readdir loop, where a folder that cannot be
 * opened counts as empty.
 */
#include "document/files/NativeNames.h"

#include <QFile>
#include <QStringList>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {
// With lstat a symbolic link whose target is missing still exists.
bool Exists(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// In UTF-8 a byte FF decodes to U+FFFD, which encodes as EF BF BD, so the name does not come back
// the same.
bool Decodes(const QByteArray& name) {
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

template <class Visit> void EachEntry(const QByteArray& folder, const Visit& visit) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            visit(name);
    }
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
    return folder.isEmpty() || folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The one entry of folder shown as `shown`, or empty.
QByteArray OnlyEntryShownAs(const QByteArray& folder, const QString& shown) {
    QByteArray found;
    int count = 0;
    EachEntry(folder.isEmpty() ? QByteArray(".") : folder, [&](const QByteArray& name) {
        if (QFile::decodeName(name) == shown) {
            found = name;
            ++count;
        }
    });
    // Two names that differ only in an undecodable byte look alike; the count is then 2 and
    // neither is taken.
    return count == 1 ? found : QByteArray();
}
} // namespace

QByteArray NativeName(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (!path.contains(QChar::ReplacementCharacter) || Exists(encoded))
        return encoded;
    QByteArray resolved = path.startsWith(u'/') ? QByteArray("/") : QByteArray();
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        QByteArray next = Joined(resolved, QFile::encodeName(part));
        if (part.contains(QChar::ReplacementCharacter) && !Exists(next))
            if (const QByteArray match = OnlyEntryShownAs(resolved, part); !match.isEmpty())
                next = Joined(resolved, match);
        resolved = next;
    }
    return resolved;
}

QList<QByteArray> UndecodableEntries(const QByteArray& folder, bool hidden) {
    QList<QByteArray> names;
    EachEntry(folder, [&](const QByteArray& name) {
        if (Decodes(name) || (!hidden && name.startsWith('.')))
            return;
        struct stat status {};
        // Follows links, so a link to a folder is left out, while a dangling one fails here and is
        // listed.
        if (::stat(Joined(folder, name).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            return;
        names << name;
    });
    return names;
}
