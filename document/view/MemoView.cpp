#include "document/view/MemoView.h"

#include "document/text/TextBuffer.h"

#include <QtMath>
#include <algorithm>
#include <limits>

void MemoView::SetHeight(int height) {
    if (height == height_)
        return;
    height_ = height;
    lastPageTop_.reset();
}

int MemoView::VisibleRows() const {
    return std::max(1, (height_ - MemoStyle::MarginTop) / layout_.Style().rowHeight);
}

MemoRow MemoView::TopRow() {
    if (!topIsRowStart_) {
        top_ = ClampTop(std::min(top_, buffer_.Size()));
        topIsRowStart_ = true;
    }
    return layout_.RowAt(top_);
}

qsizetype MemoView::Top() {
    TopRow();
    return top_;
}

qsizetype MemoView::LastPageTop() {
    if (!lastPageTop_) {
        const MemoRow last = layout_.RowAt(buffer_.Size());
        lastPageTop_ = layout_.RowStart(layout_.Walk(last, -(VisibleRows() - 1)));
    }
    return *lastPageTop_;
}

// The start of pos's row, or the last page's top when less than a page
// follows it. Only near the end is the last row needed: in a long line it
// takes wrapping the whole line.
qsizetype MemoView::ClampTop(qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, buffer_.Size());
    if (lastPageTop_ && pos >= *lastPageTop_)
        return *lastPageTop_;
    const MemoRow row = layout_.RowAt(pos);
    if (lastPageTop_)
        return layout_.RowStart(row);
    MemoRow below = row;
    for (int rows = 1; rows < VisibleRows(); ++rows) {
        const auto next = layout_.Next(below);
        if (!next)
            return LastPageTop();
        below = *next;
    }
    return layout_.RowStart(row);
}

// Whether the rows of the last page are known without wrapping a long line
// from its start: a page holds rows of at most as many lines as rows.
bool MemoView::LastPageKnown() {
    const qsizetype lines = buffer_.LineCount();
    for (qsizetype line = lines - 1; line >= 0 && line >= lines - VisibleRows(); --line) {
        if (!layout_.Spans().Known(buffer_.LineEnd(line)))
            return false;
    }
    return true;
}

void MemoView::SetTop(qsizetype pos) {
    top_ = ClampTop(pos);
    topIsRowStart_ = true;
}

void MemoView::ScrollRows(qsizetype count) {
    const MemoRow row = layout_.Walk(TopRow(), count);
    SetTop(layout_.RowStart(row));
}

void MemoView::EnsureVisible(qsizetype pos) {
    const MemoRow caret = layout_.RowAt(pos);
    const qsizetype caretStart = layout_.RowStart(caret);
    if (caretStart < Top()) {
        SetTop(caretStart);
        return;
    }
    // A row cut off at the bottom counts as hidden.
    const auto y = RowY(caret);
    if (y && *y + layout_.Style().rowHeight <= height_)
        return;
    SetTop(layout_.RowStart(layout_.Walk(caret, -(VisibleRows() - 1))));
}

std::optional<int> MemoView::RowY(const MemoRow& target) {
    MemoRow row = TopRow();
    const int rowHeight = layout_.Style().rowHeight;
    for (int y = MemoStyle::MarginTop; y < height_; y += rowHeight) {
        if (row.span == target.span && row.row == target.row)
            return y;
        const auto next = layout_.Next(row);
        if (!next)
            break;
        row = *next;
    }
    return std::nullopt;
}

MemoRow MemoView::RowUnder(QPoint point) {
    const int rowHeight = layout_.Style().rowHeight;
    const int offset = point.y() - MemoStyle::MarginTop;
    const qsizetype rows = offset >= 0 ? offset / rowHeight : -((-offset - 1) / rowHeight) - 1;
    return layout_.Walk(TopRow(), rows);
}

qsizetype MemoView::PosAt(QPoint point) {
    const MemoRow row = RowUnder(point);
    return layout_.Get(row.span)->PosAtX(row.row, point.x() - MemoStyle::MarginLeft);
}

qsizetype MemoView::CharacterAt(QPoint point) {
    const MemoRow row = RowUnder(point);
    return layout_.Get(row.span)->CharacterAtX(row.row, point.x() - MemoStyle::MarginLeft);
}

QRect MemoView::CharacterRect(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    const auto y = RowY(row);
    if (!y)
        return {};
    const auto [from, to] = layout_.Get(row.span)->CharacterXs(pos);
    const int left = qFloor(from);
    return QRect(MemoStyle::MarginLeft + left, *y, std::max(1, qCeil(to) - left),
                 layout_.Style().rowHeight);
}

QRect MemoView::CaretRect(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    const auto y = RowY(row);
    if (!y)
        return {};
    const qreal x = layout_.Get(row.span)->XOf(pos);
    return QRect(MemoStyle::MarginLeft + qFloor(x), *y, MemoStyle::CaretWidth,
                 layout_.Style().rowHeight);
}

void MemoView::Edited(qsizetype pos, qsizetype removed, qsizetype inserted) {
    if (top_ >= pos + removed)
        top_ += inserted - removed;
    else if (top_ > pos)
        top_ = pos;
    topIsRowStart_ = false;
    lastPageTop_.reset();
}

void MemoView::Relaid() {
    topIsRowStart_ = false;
    lastPageTop_.reset();
}

void MemoView::Reset() {
    top_ = 0;
    topIsRowStart_ = true;
    lastPageTop_.reset();
}

namespace {
// A text this many pages long or shorter has its bar end where the last
// page's top is.
constexpr qsizetype ExactEndPages = 64;
} // namespace

qsizetype MemoView::Scale() const {
    constexpr qsizetype Range = std::numeric_limits<int>::max() / 2;
    return buffer_.Size() / Range + 1;
}

MemoView::ScrollBar MemoView::ScrollBarState() {
    const qsizetype scale = Scale();
    const MemoRow bottom = layout_.Walk(TopRow(), VisibleRows());
    const qsizetype shown = std::max<qsizetype>(1, layout_.RowStart(bottom) - Top());
    // Where the rows of the end are not known, or laying them out would only
    // move the bar's end by a pixel or two in a text of many pages, a page's
    // bytes before the end stand for the last page's top until it is needed.
    const bool findEnd = buffer_.Size() / shown <= ExactEndPages && LastPageKnown();
    const qsizetype maximum =
        lastPageTop_ || findEnd ? LastPageTop() : std::max(Top(), buffer_.Size() - shown);
    return {int(maximum / scale), int(Top() / scale), int(std::max<qsizetype>(1, shown / scale))};
}

void MemoView::ScrollToBarValue(int value) {
    const qsizetype scale = Scale();
    if (Top() / scale != value)
        SetTop(qsizetype(value) * scale);
}
