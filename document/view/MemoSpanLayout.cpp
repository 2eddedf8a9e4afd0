/*
 * Decodes a span's bytes into display text, wraps it with QTextLayout and translates between
 * document positions, text indexes and x coordinates. The constructor does all the wrapping; the
 * const queries read the finished lines. Two offsets lie between a position and a layout index:
 * span_.start, and the pre-edit text, which sits in the layout at preeditIndex_ but not in
 * display_.
 */
#include "document/view/MemoSpanLayout.h"

#include <QTextOption>
#include <algorithm>

MemoSpanLayout::MemoSpanLayout(const MemoSpan& span, QByteArrayView bytes, const MemoStyle& style,
                               qreal width, const MemoPreedit& preedit)
    : span_(span), display_(bytes), layout_(display_.Text(), style.font) {
    QTextOption option;
    // A single row already has its bounds; wrapping it again could split it in two.
    option.setWrapMode(span.singleRow ? QTextOption::NoWrap
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(style.tabWidth);
    layout_.setTextOption(option);
    // Keeps the shaped glyphs after endLayout, so that later queries and drawing need not shape
    // the text again.
    layout_.setCacheEnabled(true);

    QList<QTextLayout::FormatRange> formats;
    // A position where one row of a long line ends belongs to the next row.
    const bool holdsPreedit =
        preedit.Active() && preedit.pos >= span.start &&
        (preedit.pos < span.end || (preedit.pos == span.end && span.lastInLine));
    if (holdsPreedit) {
        preeditIndex_ = display_.IndexOf(preedit.pos - span.start);
        preeditLength_ = int(preedit.text.size());
        preeditCursor_ = preedit.cursor;
        layout_.setPreeditArea(preeditIndex_, preedit.text);
        for (QTextLayout::FormatRange range : preedit.formats) {
            range.start += preeditIndex_;
            formats.append(range);
        }
    }
    // The placeholder character is transparent and spaced out to the box's width, so that a box
    // takes its room in the row.
    QTextCharFormat boxFormat;
    boxFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    boxFormat.setFontLetterSpacing(style.boxSpacing);
    boxFormat.setForeground(Qt::transparent);
    for (const DisplayLine::Box& box : display_.Boxes()) {
        // A box at the pre-edit position is pushed behind the pre-edit text: with 3 units inserted
        // at 4, box 4 goes to 7 and box 3 stays.
        const int index =
            holdsPreedit && box.index >= preeditIndex_ ? box.index + preeditLength_ : box.index;
        formats.append({index, 1, boxFormat});
    }
    layout_.setFormats(formats);

    layout_.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine textLine = layout_.createLine();
        if (!textLine.isValid())
            break;
        // The width comes first: it fills the line with text, which settles its ascent and where
        // the next line starts.
        textLine.setLineWidth(width);
        // Puts every baseline at the style's ascent, whatever fonts the row mixes: with rows of
        // 16, an ascent of 12 and a line ascent of 14, row 1 starts at y 14 and its baseline is at
        // 28.
        textLine.setPosition(QPointF(0, row * style.rowHeight + style.ascent - textLine.ascent()));
    }
    layout_.endLayout();
}

// With 3 units of pre-edit text at 4, index 4 stays 4, in front of it, and 5 becomes 8.
int MemoSpanLayout::LayoutIndex(qsizetype pos) const {
    const int index = display_.IndexOf(pos - span_.start);
    return preeditIndex_ >= 0 && index > preeditIndex_ ? index + preeditLength_ : index;
}

int MemoSpanLayout::CaretIndex(qsizetype pos) const {
    const int index = display_.IndexOf(pos - span_.start);
    if (preeditIndex_ >= 0 && index == preeditIndex_)
        return index + preeditCursor_;
    return LayoutIndex(pos);
}

// Undoes LayoutIndex. Indexes inside the pre-edit text fall back to its position: with 3 units at
// 4, 5 to 7 give 4 and 8 gives 5.
qsizetype MemoSpanLayout::PosOfIndex(int index) const {
    if (preeditIndex_ >= 0 && index > preeditIndex_)
        index = std::max(preeditIndex_, index - preeditLength_);
    index = std::clamp(index, 0, int(display_.Text().size()));
    return span_.start + display_.ByteAt(index);
}

// An index that no row holds counts as the last row's.
int MemoSpanLayout::RowOf(qsizetype pos) const {
    const QTextLine textLine = layout_.lineForTextPosition(LayoutIndex(pos));
    return textLine.isValid() ? textLine.lineNumber() : Rows() - 1;
}

qsizetype MemoSpanLayout::RowStart(int row) const {
    return PosOfIndex(layout_.lineAt(row).textStart());
}

// The only row of a long line's span also wraps when the line goes on in the next span.
bool MemoSpanLayout::WrapsAfter(int row) const {
    return row + 1 < Rows() || !span_.lastInLine;
}

// The index after a wrapped row's last character is already the next row's start, so the end steps
// back one cursor position. An empty row has nothing to step over.
qsizetype MemoSpanLayout::RowEnd(int row) const {
    const QTextLine textLine = layout_.lineAt(row);
    int end = textLine.textStart() + textLine.textLength();
    if (WrapsAfter(row) && end > textLine.textStart())
        end = layout_.previousCursorPosition(end);
    return PosOfIndex(end);
}

// An x past the right edge yields the row's end, which would put the caret on the next row;
// stepping back keeps it on this one.
qsizetype MemoSpanLayout::PosAtX(int row, qreal x) const {
    const QTextLine textLine = layout_.lineAt(row);
    int index = textLine.xToCursor(x, QTextLine::CursorBetweenCharacters);
    const int end = textLine.textStart() + textLine.textLength();
    if (index >= end && WrapsAfter(row) && end > textLine.textStart())
        index = layout_.previousCursorPosition(end);
    return PosOfIndex(index);
}

qreal MemoSpanLayout::XOf(qsizetype pos) const {
    const int index = CaretIndex(pos);
    const QTextLine textLine = layout_.lineForTextPosition(index);
    return textLine.isValid() ? textLine.cursorToX(index) : 0;
}

qsizetype MemoSpanLayout::CharacterAtX(int row, qreal x) const {
    const QTextLine textLine = layout_.lineAt(row);
    // Takes the character that x lies in, not the nearest gap between two as PosAtX does.
    const int index = textLine.xToCursor(x, QTextLine::CursorOnCharacter);
    const int end = textLine.textStart() + textLine.textLength();
    return index >= end && WrapsAfter(row) ? RowEnd(row) : PosOfIndex(index);
}

// A line break, or the end of the text, has no width.
std::pair<qreal, qreal> MemoSpanLayout::CharacterXs(qsizetype pos) const {
    const int index = LayoutIndex(pos);
    const QTextLine textLine = layout_.lineForTextPosition(index);
    if (!textLine.isValid())
        return {0, 0};
    const QString& text = layout_.text();
    if (index >= text.size())
        return {textLine.cursorToX(index), textLine.cursorToX(index)};
    // A surrogate pair is one character of two units.
    const int next = index + (text[index].isHighSurrogate() ? 2 : 1);
    qreal from = textLine.cursorToX(index);
    qreal to = textLine.cursorToX(next);
    // Equal edges mean that the index shares a cluster with its neighbours, so the whole cluster
    // is measured, from the nearest cursor position at or before it.
    if (from == to) {
        const int start =
            layout_.isValidCursorPosition(index) ? index : layout_.previousCursorPosition(index);
        from = textLine.cursorToX(start);
        to = textLine.cursorToX(layout_.nextCursorPosition(start));
    }
    // In right-to-left text the character's start is its right edge.
    return std::minmax(from, to);
}

// Only the document coordinates change; text indexes and rows are relative to the span and stay
// valid.
void MemoSpanLayout::Move(qsizetype lineShift, qsizetype byteShift) {
    span_.line += lineShift;
    span_.start += byteShift;
    span_.end += byteShift;
}
