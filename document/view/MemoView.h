#pragma once

#include "document/view/MemoLayout.h"

#include <QPoint>
#include <QRect>

class TextBuffer;

// Which rows are on the screen. The view's top is the first byte of its top
// row, so it scrolls by line and by row inside a line and never needs the
// rows of lines above it. The scroll bar counts bytes: its range needs no
// wrapping of lines that are not visible.
class MemoView {
public:
    MemoView(const TextBuffer& buffer, MemoLayout& layout) : buffer_(buffer), layout_(layout) {}

    void SetHeight(int height);
    // Whole rows that fit, at least one.
    int VisibleRows() const;

    MemoRow TopRow();
    qsizetype Top();
    void SetTop(qsizetype pos);
    void ScrollRows(qsizetype count);
    // Scrolls so that pos's row is shown whole.
    void EnsureVisible(qsizetype pos);
    // The top at which the last row is at the bottom.
    qsizetype LastPageTop();

    // The position under a point of the viewport; points above or below the
    // rows reach rows outside the view.
    qsizetype PosAt(QPoint point);
    // The caret's rectangle in viewport coordinates, or null when off-screen.
    QRect CaretRect(qsizetype pos);
    // The character drawn under a point of the viewport, and the box of the
    // one at pos (null when off-screen): what screen readers point at.
    qsizetype CharacterAt(QPoint point);
    QRect CharacterRect(qsizetype pos);
    // Viewport y of a row, when it is among the visible rows.
    std::optional<int> RowY(const MemoRow& row);

    void Edited(qsizetype pos, qsizetype removed, qsizetype inserted);
    void Relaid();
    void Reset();

    struct ScrollBar {
        int maximum;
        int value;
        int pageStep;
    };
    ScrollBar ScrollBarState();
    void ScrollToBarValue(int value);

private:
    MemoRow RowUnder(QPoint point);
    qsizetype ClampTop(qsizetype pos);
    bool LastPageKnown();
    qsizetype Scale() const;

    const TextBuffer& buffer_;
    MemoLayout& layout_;
    qsizetype top_ = 0;
    bool topIsRowStart_ = true;
    int height_ = 0;
    std::optional<qsizetype> lastPageTop_;
};
