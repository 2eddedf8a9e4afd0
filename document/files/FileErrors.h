#pragma once

#include "document/Exceptions.h"

#include <QByteArray>
#include <QString>

// A read that failed after the file was opened.
class EReadError : public EFilerError {
public:
    EReadError() : EFilerError(QStringLiteral("Stream read error")) {}
};

// A system message without what ends it: every trailing full stop, blank
// and control byte. Bytes of 128 and above stay.
QByteArray TrimmedSystemText(QByteArray text);
// "Cannot open file "<full path>". <system text>", the full path made
// absolute and canonical by its text alone (the disk is not asked).
QString OpenErrorMessage(const QByteArray& fileName, int code);
// "Cannot create file "<full path>". <system text>"
QString CreateErrorMessage(const QByteArray& fileName, int code);
