/*
 * Makes the title from the executable's path: "/opt/PERO.bin" gives "Pero".
 */
#include "app/Title.h"

#include <climits>
#include <unistd.h>

namespace {
constexpr qsizetype MaxModulePath = 255;
}

QString TitleFromModulePath(const QByteArray& modulePath) {
    QByteArray name = modulePath.left(MaxModulePath);
    name = name.mid(name.lastIndexOf('/') + 1);
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    const QString decoded = QString::fromLocal8Bit(name);
    if (decoded.isEmpty())
        return decoded;
    // A character outside the BMP takes two UTF-16 units, which must stay together.
    const qsizetype first = decoded.at(0).isHighSurrogate() && decoded.size() > 1 ? 2 : 1;
    return decoded.left(first) + decoded.mid(first).toLower();
}

QByteArray ModulePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the length bounds the copy; failure gives an empty
    // path.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}
