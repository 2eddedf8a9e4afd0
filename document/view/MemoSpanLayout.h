#pragma once

#include "document/view/DisplayLine.h"
#include "document/view/MemoPreedit.h"
#include "document/view/MemoSpans.h"
#include "document/view/MemoStyle.h"

#include <QTextLayout>

// One block decoded and wrapped into rows of the same height (a row of a
// long line stays one row). Positions are document byte offsets within the
// block.
class MemoSpanLayout {
public:
    MemoSpanLayout(const MemoSpan& block, QByteArrayView bytes, const MemoStyle& style, qreal width,
                   const MemoPreedit& preedit);

    const MemoSpan& Block() const { return block_; }
    const DisplayLine& Display() const { return display_; }
    const QTextLayout& Layout() const { return layout_; }
    int Rows() const { return layout_.lineCount(); }

    int RowOf(qsizetype pos) const;
    qsizetype RowStart(int row) const;
    // Where End puts the caret: before the space at which a row wraps.
    qsizetype RowEnd(int row) const;
    qsizetype PosAtX(int row, qreal x) const;
    qreal XOf(qsizetype pos) const;

    // Index in the laid-out text, which holds the pre-edit text if any.
    int LayoutIndex(qsizetype pos) const;
    qsizetype PosOfIndex(int index) const;
    // The caret's index, inside the pre-edit text while there is one.
    int CaretIndex(qsizetype pos) const;
    qsizetype TextSize() const { return qsizetype(display_.Text().size()); }

    // Follows an edit before the block that moved it by whole lines and bytes.
    void Move(qsizetype lineShift, qsizetype byteShift);

private:
    bool WrapsAfter(int row) const;

    MemoSpan block_;
    DisplayLine display_;
    QTextLayout layout_;
    int preeditIndex_ = -1;
    int preeditLength_ = 0;
    int preeditCursor_ = 0;
};
