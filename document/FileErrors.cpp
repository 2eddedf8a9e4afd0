/*
 * Words the messages for a file that cannot be opened or created.
 */
#include "document/FileErrors.h"

#include <QDir>
#include <QFile>
#include <cstring>

QString SystemErrorText(int code) {
    QByteArray text(std::strerror(code));
    // The cast keeps bytes from 0x80 up, as in accented letters, from counting as negative and
    // being cut off.
    while (!text.isEmpty() &&
           (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
        text.chop(1);
    return QString::fromLocal8Bit(text);
}

QString FullPathText(const QByteArray& fileName) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(fileName)));
}

QString OpenErrorMessage(const QByteArray& fileName, int code) {
    // Both arguments go in at once, so a "%2" within the path stays as it is.
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(FullPathText(fileName), SystemErrorText(code));
}

QString CreateErrorMessage(const QByteArray& fileName, int code) {
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(FullPathText(fileName), SystemErrorText(code));
}
