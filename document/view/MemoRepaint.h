#pragma once

#include <QRect>
#include <QRegion>
#include <vector>

class MemoLayout;
class MemoView;

// What a paint shows of the caret and the selection.
struct MemoMarks {
    qsizetype caret = 0;
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;
    bool showSelection = false;
    bool showCaret = false;

    bool operator==(const MemoMarks&) const = default;
};

// The part of the viewport that a key changed: the rows of the screen as
// they were last handed out are compared with the rows now, so that a typed
// character repaints its row (or the rest of its line when the wrap moves)
// and a caret step its two carets, not the whole text area.
class MemoRepaint {
public:
    MemoRepaint(MemoView& view, MemoLayout& layout) : view_(view), layout_(layout) {}

    // The bytes at pos changed: removed taken out, inserted put in.
    void Edited(qsizetype pos, qsizetype removed, qsizetype inserted);
    // Everything may look different: the next region is the whole viewport.
    void Whole();
    // What changed on the screen since the last call, within viewport; the
    // screen as it is now becomes the one the next call compares with.
    QRegion Take(const MemoMarks& marks, const QRect& viewport);

private:
    struct Frame {
        // The first byte of each visible row, whether the row ends its line,
        // and whether it is a row of a long line, laid out on its own.
        std::vector<qsizetype> starts;
        std::vector<bool> endsLine;
        std::vector<bool> alone;
        // Past the last visible row's bytes.
        qsizetype end = 0;
        QRect caret;
        MemoMarks marks;
    };

    Frame Capture(const MemoMarks& marks, int rows);
    // The rows [first, last] of a screen of count rows, as a rectangle of the
    // viewport; a last of count or more reaches the viewport's bottom.
    static QRect Rows(qsizetype first, qsizetype last, qsizetype count, int rowHeight,
                      const QRect& viewport);
    bool EditedRows(const Frame& now, const QRect& viewport, QRegion& region) const;
    void SelectionRows(const Frame& now, const QRect& viewport, QRegion& region) const;

    MemoView& view_;
    MemoLayout& layout_;
    Frame shown_;
    bool whole_ = true;
    bool edited_ = false;
    // The edits since the last call: from the first changed byte to the end
    // of the last one, in today's positions, and the net change of size.
    qsizetype editFrom_ = 0;
    qsizetype editTo_ = 0;
    qsizetype editShift_ = 0;
};
