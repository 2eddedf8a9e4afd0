#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

class MemoAdvances;

// Wraps text of any script from measured advances, the way the text layout
// does: rows break where the Unicode line-breaking rules allow (as Qt
// applies them), spaces hang past the edge, and a piece wider than the row
// is cut between characters. Each piece between two break opportunities is
// summed from the advances of its characters where the font draws them one
// by one, and measured whole where the layout shapes it (joined letters,
// conjuncts, combining marks, emoji). Tabs, boxes and a piece that has to be
// cut but is shaped whole are left to the layout.
struct MemoUnitRows {
    // Starts of the rows after the one at from, as offsets in the bytes; all
    // of them trusted.
    std::vector<qsizetype> starts;
    // The last row reaches the end of the line.
    bool lineEnd = false;
};

// Wraps the bytes from the row that starts at bytes[from]; what comes before
// it is context for the line-breaking rules. The bytes begin and end before a
// character; endsLine tells whether they reach the end of the line. width is
// in MemoAdvances units. Rows are found up to the first text the scan leaves
// to the layout.
MemoUnitRows WrapUnits(QByteArrayView bytes, qsizetype from, bool endsLine, qint64 width,
                       MemoAdvances& advances);
