#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class MemoAdvances;

// Finds where one row of plain text ends from measured advances alone, the
// way the text layout wraps at word boundaries (or anywhere, for a word
// wider than the row): rows break after spaces, which hang past the edge,
// and inside words where the layout does, as after '!' or a hyphen. Plain
// text is Latin letters without combining marks, digits, spaces and the
// ASCII punctuation but $ % + \ |; anything else is left to MemoUnitWrap.
// Where a break depends on a number before it (a digit or < = > ~ after a
// mark or a slash), the bytes before the row tell. It departs from the
// layout at ligatures (ff, fi, fl) and at a row's first word followed by a
// space, whose ink past its last glyph the layout ignores.
struct MemoWrapScan {
    enum class Outcome {
        Row,         // the row ends before next
        LineEnd,     // the row reaches the end of the line
        NeedsLayout, // text the scan does not model; next is where it stands
        NeedsMore,   // the bytes ended before the row did
    };
    Outcome outcome;
    qsizetype next;
};

// Scans the row that starts at bytes[start], the bytes before it being
// context; lineOffset is where bytes[0] stands in its line, endsLine tells
// whether the bytes reach the end of the line. width is in MemoAdvances
// units.
MemoWrapScan ScanRow(QByteArrayView bytes, qsizetype start, qsizetype lineOffset, bool endsLine,
                     qint64 width, MemoAdvances& advances);
