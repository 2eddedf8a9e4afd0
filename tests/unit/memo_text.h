#pragma once

// The text area's whole text as one copy, for comparing; the program itself
// never needs it in one piece.
#include "document/TMemo.h"
#include "document/text/TextBuffer.h"

#include <QByteArray>

inline QByteArray WholeText(const TMemo& memo) {
    return memo.Buffer().Slice(0, memo.TextLength());
}
