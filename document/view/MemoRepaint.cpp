#include "document/view/MemoRepaint.h"

#include "document/view/MemoLayout.h"
#include "document/view/MemoView.h"

#include <algorithm>
#include <limits>

namespace {

// A row's text line is drawn a pixel taller than the row: its selection and
// its caret reach into the top pixel of the row below.
constexpr int Bleed = 1;

// The index of the row that holds pos: -1 above the screen, the row count
// below it.
qsizetype RowIndex(const std::vector<qsizetype>& starts, qsizetype end, qsizetype pos) {
    if (starts.empty() || pos < starts.front())
        return -1;
    if (pos >= end)
        return qsizetype(starts.size());
    return std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin() - 1;
}

} // namespace

void MemoRepaint::Edited(qsizetype pos, qsizetype removed, qsizetype inserted) {
    if (!edited_) {
        edited_ = true;
        editFrom_ = pos;
        editTo_ = pos + inserted;
        editShift_ = inserted - removed;
        return;
    }
    // Positions after this edit move by it.
    editTo_ = editTo_ >= pos + removed ? editTo_ + inserted - removed : pos + inserted;
    editFrom_ = std::min(editFrom_, pos);
    editTo_ = std::max(editTo_, pos + inserted);
    editShift_ += inserted - removed;
}

void MemoRepaint::Whole() {
    whole_ = true;
}

MemoRepaint::Frame MemoRepaint::Capture(const MemoMarks& marks, int rows) {
    Frame frame;
    frame.marks = marks;
    MemoRow row = view_.TopRow();
    for (int i = 0; i < rows; ++i) {
        const auto layout = layout_.Get(row.span);
        frame.starts.push_back(layout->RowStart(row.row));
        frame.endsLine.push_back(row.span.lastInLine && row.row == layout->Rows() - 1);
        frame.alone.push_back(row.span.singleRow);
        const auto next = layout_.Next(row);
        if (!next) {
            // The text's last row: everything after belongs to it.
            frame.end = std::numeric_limits<qsizetype>::max();
            break;
        }
        row = *next;
        frame.end = layout_.RowStart(row);
    }
    // The caret's rectangle is looked for only where it is on the screen: off
    // it, finding its row can take wrapping a long line.
    const qsizetype caretRow = RowIndex(frame.starts, frame.end, marks.caret);
    if (caretRow >= 0 && caretRow < qsizetype(frame.starts.size()))
        frame.caret = view_.CaretRect(marks.caret).adjusted(-2, 0, 2, Bleed);
    return frame;
}

QRect MemoRepaint::Rows(qsizetype first, qsizetype last, qsizetype count, int rowHeight,
                        const QRect& viewport) {
    const int top = first <= 0 ? viewport.top() : MemoStyle::MarginTop + int(first) * rowHeight;
    const int bottom = last >= count ? viewport.bottom() + 1
                                     : MemoStyle::MarginTop + int(last + 1) * rowHeight + Bleed;
    return QRect(viewport.left(), top, viewport.width(), std::max(0, bottom - top));
}

// The rows an edit changed: from the first row that holds or lost edited
// bytes to the end of the edited line when the rows below stayed as they
// were, else to the bottom. False when that cannot be told.
bool MemoRepaint::EditedRows(const Frame& now, const QRect& viewport, QRegion& region) const {
    const std::vector<qsizetype>& before = shown_.starts;
    const std::vector<qsizetype>& after = now.starts;
    if (editFrom_ < after.front() || editFrom_ < before.front())
        return false;
    qsizetype first =
        std::min(RowIndex(before, shown_.end, editFrom_), RowIndex(after, now.end, editFrom_));
    // A row before the edit whose end moved (a word taken up or handed down).
    for (qsizetype i = 1; i < first && i < qsizetype(after.size()); ++i) {
        if (before[size_t(i)] != after[size_t(i)]) {
            first = i - 1;
            break;
        }
    }
    const qsizetype rows = qsizetype(after.size());
    if (first >= rows)
        return true;
    // The rows below the edited bytes, moved by the edit, must be the rows
    // that were there; the first one that is not starts the rest of the screen.
    qsizetype last = std::max(first, RowIndex(after, now.end, editTo_));
    // The rest of the line, but for the rows of a long line that start where
    // they did, moved by the edit: laid out alone, the same bytes look the
    // same (the rows after are checked below).
    const auto unmoved = [&](size_t i) {
        return i < before.size() && now.alone[i] && shown_.alone[i] &&
               after[i] == before[i] + editShift_;
    };
    while (last < rows - 1 && !now.endsLine[size_t(last)] && !unmoved(size_t(last + 1)))
        ++last;
    if (after.size() != before.size())
        last = rows;
    for (qsizetype i = last + 1; i < rows; ++i) {
        if (after[size_t(i)] != before[size_t(i)] + editShift_) {
            last = rows;
            break;
        }
    }
    // And the last row ends where it did.
    constexpr qsizetype TextEnd = std::numeric_limits<qsizetype>::max();
    if (now.end != (shown_.end == TextEnd ? TextEnd : shown_.end + editShift_))
        last = rows;
    region += Rows(first, last, rows, layout_.Style().rowHeight, viewport);
    return true;
}

// The rows where the selection's ends moved.
void MemoRepaint::SelectionRows(const Frame& now, const QRect& viewport, QRegion& region) const {
    const MemoMarks& a = shown_.marks;
    const MemoMarks& b = now.marks;
    const bool wasShown = a.showSelection && a.selectionStart != a.selectionEnd;
    const bool isShown = b.showSelection && b.selectionStart != b.selectionEnd;
    if (!wasShown && !isShown)
        return;
    const auto changed = [&](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        const qsizetype first = RowIndex(now.starts, now.end, std::min(from, to));
        const qsizetype last = RowIndex(now.starts, now.end, std::max(from, to));
        if (last >= 0 && first < qsizetype(now.starts.size()))
            region += Rows(first, last, qsizetype(now.starts.size()), layout_.Style().rowHeight,
                           viewport);
    };
    if (wasShown && isShown) {
        changed(a.selectionStart, b.selectionStart);
        changed(a.selectionEnd, b.selectionEnd);
    } else if (wasShown) {
        changed(a.selectionStart, a.selectionEnd);
    } else {
        changed(b.selectionStart, b.selectionEnd);
    }
}

QRegion MemoRepaint::Take(const MemoMarks& marks, const QRect& viewport) {
    const int rowHeight = layout_.Style().rowHeight;
    const int rows = std::max(1, (viewport.height() - MemoStyle::MarginTop + rowHeight - 1) /
                                     std::max(1, rowHeight));
    Frame now = Capture(marks, rows);
    QRegion region;
    const bool comparable =
        !whole_ && !now.starts.empty() && !shown_.starts.empty() &&
        now.starts.front() == shown_.starts.front() &&
        now.marks.showSelection == shown_.marks.showSelection &&
        (!edited_ || (shown_.marks.selectionStart == shown_.marks.selectionEnd &&
                      now.marks.selectionStart == now.marks.selectionEnd));
    if (!comparable || (edited_ && !EditedRows(now, viewport, region))) {
        region = viewport;
    } else {
        if (!edited_)
            SelectionRows(now, viewport, region);
        if (now.caret != shown_.caret || now.marks.caret != shown_.marks.caret ||
            now.marks.showCaret != shown_.marks.showCaret) {
            region += shown_.caret;
            region += now.caret;
        }
    }
    shown_ = std::move(now);
    whole_ = false;
    edited_ = false;
    return region & viewport;
}
