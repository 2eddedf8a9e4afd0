#pragma once

#include "document/view/MemoLineWrap.h"

#include <QtGlobal>
#include <vector>

// Rows of a long line found by several threads at once. Each wraps a part of
// the line from a row taken to start where the part does; greedy rows that
// once start at the same place go on alike, so each goes on past its part
// until one of its rows is one that a later part found, and from there the
// later part's rows are the line's.
struct MemoAheadRows {
    // After the last row that the wrap knew.
    std::vector<qsizetype> starts;
    bool complete = false;
};

// The rows after the last that wrap knows, to past target (an offset in the
// line); none when the line is too short ahead to share.
MemoAheadRows WrapAhead(const MemoLineWrap& wrap, const MemoLineWrap::Context& context,
                        qsizetype line, qsizetype target);
