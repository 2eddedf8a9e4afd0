/*
 * Builds the messages for failed opens and creates from a native file name and an errno code.
 */
#include "document/files/FileErrors.h"

#include <QDir>
#include <QFile>
#include <cstring>

QByteArray TrimmedSystemText(QByteArray text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the end of
    // a UTF-8 text would be cut off.
    while (!text.isEmpty() &&
           (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
        text.chop(1);
    return text;
}

namespace {
QString FullPathText(const QByteArray& fileName) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(fileName)));
}

QString SystemErrorText(int code) {
    return QString::fromLocal8Bit(TrimmedSystemText(std::strerror(code)));
}
} // namespace

QString OpenErrorMessage(const QByteArray& fileName, int code) {
    // Both values go into one arg call, so a %2 within the file name is not replaced.
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(FullPathText(fileName), SystemErrorText(code));
}

QString CreateErrorMessage(const QByteArray& fileName, int code) {
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(FullPathText(fileName), SystemErrorText(code));
}
