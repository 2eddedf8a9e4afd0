#pragma once

#include "document/Exceptions.h"

#include <QByteArray>
#include <QString>

// A read that failed after the file was opened.
class EReadError : public EFilerError {
public:
    EReadError() : EFilerError(QStringLiteral("Stream read error")) {}
};

// The system's text for an error code, without its closing full stop and
// trailing blanks or control bytes.
QString SystemErrorText(int code);
// The name as an absolute path, made canonical by its text alone: the disk
// is not asked, so a missing file or folder shows as named.
QString FullPathText(const QByteArray& fileName);
// "Cannot open file "<full path>". <system text>"
QString OpenErrorMessage(const QByteArray& fileName, int code);
// "Cannot create file "<full path>". <system text>"
QString CreateErrorMessage(const QByteArray& fileName, int code);
