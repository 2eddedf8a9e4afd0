/*
 * Paints the part of a memo that falls in a given area, span by span from the view's top row
 * downwards. PaintMemo fills the background, then draws each span that reaches into the area in a
 * fixed order: the text with its selection formats, the framed boxes over it, then the room of a
 * selected line break. The caret goes on last, over all of these. The helpers keep no state
 * between calls; they take selection ends as buffer offsets and have the span's layout turn them
 * into indices of its QTextLayout.
 */
#include "document/view/MemoPainter.h"

#include "document/view/MemoLayout.h"
#include "document/view/MemoView.h"

#include <QPainter>
#include <algorithm>

namespace {

// A box's frame inside its cell; the half pixels centre its lines on pixels.
constexpr qreal FrameInset = 1.5;
// One pixel more than at the other sides: in a row 16 high the frame runs from 2.5 to 14.5.
constexpr qreal FrameTopInset = 2.5;

struct Colours {
    QColor base, text, highlight, highlightedText;
};

// Clips the selection to the span before converting it: for a span 100 to 150 and a selection 120
// to 400, the range covers 120 to 150. A selection that only touches an end of the span gives a
// range of length zero.
QList<QTextLayout::FormatRange> SelectionIn(const MemoSpanLayout& layout,
                                            const MemoPaintState& state, const Colours& colours) {
    const MemoSpan& span = layout.Span();
    if (!state.showSelection || state.selectionStart == state.selectionEnd ||
        state.selectionEnd < span.start || state.selectionStart > span.end)
        return {};
    const int from = layout.LayoutIndex(std::max(state.selectionStart, span.start));
    const int to = layout.LayoutIndex(std::min(state.selectionEnd, span.end));
    QTextLayout::FormatRange range;
    range.start = from;
    range.length = to - from;
    range.format.setBackground(colours.highlight);
    range.format.setForeground(colours.highlightedText);
    return {range};
}

// The selection is half open, so the character at selectionEnd is not selected and an empty
// selection selects nothing.
bool Selected(const MemoSpanLayout& layout, int index, const MemoPaintState& state) {
    if (!state.showSelection)
        return false;
    const qsizetype pos = layout.PosOfIndex(index);
    return pos >= state.selectionStart && pos < state.selectionEnd;
}

void PaintBoxes(QPainter& painter, const MemoSpanLayout& layout, QPointF origin, const QRectF& area,
                const MemoStyle& style, const MemoPaintState& state, const Colours& colours) {
    const QTextLayout& text = layout.Layout();
    const DisplayLine& display = layout.Display();
    if (display.Boxes().empty())
        return;
    painter.setFont(style.boxFont);
    for (int row = 0; row < text.lineCount(); ++row) {
        const QTextLine textLine = text.lineAt(row);
        const qreal top = origin.y() + row * style.rowHeight;
        if (top + style.rowHeight < area.top() || top > area.bottom())
            continue;
        const int rowEnd = textLine.textStart() + textLine.textLength();
        // Counted from the span's start, as the display line counts its bytes.
        const qsizetype rowStart = layout.PosOfIndex(textLine.textStart()) - layout.Span().start;
        for (auto box = display.BoxFrom(display.IndexOf(rowStart)); box != display.Boxes().end();
             ++box) {
            // Box indices belong to the display line, while rowEnd and cursorToX use the
            // QTextLayout's, so the index is converted by way of its byte offset. Stopping at the
            // first box past the row relies on boxes being in text order.
            const int index = layout.LayoutIndex(layout.Span().start + display.ByteAt(box->index));
            if (index >= rowEnd)
                break;
            const qreal x = origin.x() + textLine.cursorToX(index);
            const QRectF cell(x, top, style.boxWidth, style.rowHeight);
            const bool selected = Selected(layout, index, state);
            // Covers what the text drew in this cell, its selection background included, so the
            // selected colour has to be filled in again.
            painter.fillRect(cell, selected ? colours.highlight : colours.base);
            const QColor ink = selected ? colours.highlightedText : colours.text;
            painter.setPen(ink);
            const QRectF frame = cell.adjusted(FrameInset, FrameTopInset, -FrameInset, -FrameInset);
            painter.drawRect(frame);
            painter.drawText(frame, Qt::AlignCenter, box->label);
        }
    }
}

// A selected line break shows as selected room after its line's text.
void PaintSelectedLineBreak(QPainter& painter, const MemoSpanLayout& layout, QPointF origin,
                            const MemoStyle& style, const MemoPaintState& state,
                            const Colours& colours) {
    const MemoSpan& span = layout.Span();
    // The break stands at span.end, so with an end of 150 a selection 120 to 150 leaves it out and
    // 120 to 151 takes it in.
    if (!state.showSelection || !span.lastInLine || state.selectionStart > span.end ||
        state.selectionEnd <= span.end)
        return;
    const QTextLayout& text = layout.Layout();
    const int row = text.lineCount() - 1;
    const QTextLine last = text.lineAt(row);
    const qreal x = origin.x() + last.cursorToX(last.textStart() + last.textLength());
    painter.fillRect(
        QRectF(x, origin.y() + row * style.rowHeight, style.lineBreakWidth, style.rowHeight),
        colours.highlight);
}

} // namespace

void PaintMemo(QPainter& painter, const QRect& area, const QPalette& palette, MemoView& view,
               MemoLayout& layout, const MemoPaintState& state) {
    const Colours colours{palette.color(QPalette::Base), palette.color(QPalette::Text),
                          palette.color(QPalette::Highlight),
                          palette.color(QPalette::HighlightedText)};
    painter.fillRect(area, colours.base);
    const MemoStyle& style = layout.Style();
    MemoRow first = view.TopRow();
    // Starts above the margin by the rows scrolled off the first span: with first.row 3 and rows
    // 20 high, y is 60 less than MarginTop, which puts row 3 at the margin.
    qreal y = MemoStyle::MarginTop - qreal(first.row) * style.rowHeight;
    std::optional<MemoSpan> span = first.span;
    const QRectF clip(area);
    while (span && y < area.bottom()) {
        const auto spanLayout = layout.Get(*span);
        const QPointF origin(MemoStyle::MarginLeft, y);
        const qreal height = qreal(spanLayout->Rows()) * style.rowHeight;
        if (y + height >= area.top()) {
            // Set anew for each span, because PaintBoxes leaves its own pen on the painter.
            painter.setPen(colours.text);
            spanLayout->Layout().draw(&painter, origin, SelectionIn(*spanLayout, state, colours),
                                      clip);
            PaintBoxes(painter, *spanLayout, origin, clip, style, state, colours);
            PaintSelectedLineBreak(painter, *spanLayout, origin, style, state, colours);
        }
        y += height;
        span = layout.Spans().Next(*span);
    }
    // Whole pixels, exactly the rectangle that the blink repaints: drawn at
    // the text's fractional height it would reach into the row below.
    if (state.showCaret) {
        const QRect caret = view.CaretRect(state.caret);
        if (!caret.isNull())
            painter.fillRect(caret, colours.text);
    }
}
