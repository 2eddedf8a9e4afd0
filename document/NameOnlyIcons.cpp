/*
 * Tells an entry's icon by its kind and a regular file's type by its name.
 */
#include "document/NameOnlyIcons.h"

#include <QMimeType>

QIcon NameOnlyIcons::icon(const QFileInfo& info) const {
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString NameOnlyIcons::type(const QFileInfo& info) const {
    if (!info.isFile() || info.isRoot())
        return QFileIconProvider::type(info);
    const QMimeType byName = types_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // A type that has no comment shows its MIME name instead.
    return byName.comment().isEmpty() ? byName.name() : byName.comment();
}
