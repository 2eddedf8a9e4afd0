#pragma once

#include "document/text/DisplayCharset.h"

#include <QByteArrayView>

// Accessible characters are counted in units: the UTF-16 units of the text as
// the clipboard gets it, a CR LF one unit (the line feed it becomes), a byte
// that does not decode one unit (its replacement character). A character
// belongs to the block it starts in; where characters start and end near the
// block's edges is decided by at most Reach bytes on either side.
namespace TextUnits {

constexpr qsizetype Reach = DisplayCharset::LongestCharacter - 1;

// A block's bytes with the bytes around it that decide its edges; fewer
// than Reach only at the text's ends.
struct Frame {
    QByteArrayView bytes;
    char before[Reach] = {};
    qsizetype beforeSize = 0;
    char after[Reach] = {};
    qsizetype afterSize = 0;
};

// The block with the nearest Reach bytes of those around it.
Frame Framed(QByteArrayView bytes, QByteArrayView before, QByteArrayView after);

// The units of the characters that start in the block.
qsizetype Count(const Frame& frame);
// The units of the block's characters that end at or before at; negative (the
// units of that character) where one from before the block reaches past at.
qsizetype CountTo(const Frame& frame, qsizetype at);
// The first character boundary with `units` units of the block's characters
// before it, as an offset into the block: past its end where the block's
// last character reaches into the next one; -1 where the block holds fewer.
qsizetype Find(const Frame& frame, qsizetype units);

} // namespace TextUnits
