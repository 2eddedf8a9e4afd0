#pragma once

#include <QString>

// The error box's text: the message, with a full stop appended when its last
// character is above '.' (so letters, digits, ':' and '?' get one).
QString ErrorBoxText(const QString& message);

// Where a code address lies: the file name of its module and its offset
// from the module's base.
struct CodeLocation {
    QString module;
    quintptr offset = 0;
};
CodeLocation LocateCode(const void* address);

// The text of the box shown for a failure before the event loop runs.
QString StartupFailureText(const QString& className, const CodeLocation& where,
                           const QString& message);
