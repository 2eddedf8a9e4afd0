#pragma once

#include "document/view/DisplayLine.h"
#include "document/view/MemoPreedit.h"
#include "document/view/MemoSpans.h"
#include "document/view/MemoStyle.h"

#include <QTextLayout>

// One span decoded and wrapped into rows of the same height (a row of a
// long line stays one row). Positions are document byte offsets within the
// span.
class MemoSpanLayout {
public:
    MemoSpanLayout(const MemoSpan& span, QByteArrayView bytes, const MemoStyle& style, qreal width,
                   const MemoPreedit& preedit);

    const MemoSpan& Span() const { return span_; }
    const DisplayLine& Display() const { return display_; }
    const QTextLayout& Layout() const { return layout_; }
    int Rows() const { return layout_.lineCount(); }

    int RowOf(qsizetype pos) const;
    qsizetype RowStart(int row) const;
    // Where End puts the caret: before the space at which a row wraps.
    qsizetype RowEnd(int row) const;
    qsizetype PosAtX(int row, qreal x) const;
    qreal XOf(qsizetype pos) const;
    // The character drawn under x in a row, and the left and right of the
    // box of the character at pos (the cluster's where it shares one).
    qsizetype CharacterAtX(int row, qreal x) const;
    std::pair<qreal, qreal> CharacterXs(qsizetype pos) const;

    // Index in the laid-out text, which holds the pre-edit text if any.
    int LayoutIndex(qsizetype pos) const;
    qsizetype PosOfIndex(int index) const;
    // The caret's index, inside the pre-edit text while there is one.
    int CaretIndex(qsizetype pos) const;

    // Follows an edit before the span that moved it by whole lines and bytes.
    void Move(qsizetype lineShift, qsizetype byteShift);
    // The same bytes as another row of their long line, after an edit before
    // them moved its rows.
    void Renumber(qsizetype index) { span_.index = index; }

private:
    bool WrapsAfter(int row) const;

    MemoSpan span_;
    DisplayLine display_;
    QTextLayout layout_;
    int preeditIndex_ = -1;
    int preeditLength_ = 0;
    int preeditCursor_ = 0;
};
