#include "document/input/MemoMotion.h"

#include "document/text/MemoDocument.h"
#include "document/view/MemoLayout.h"

#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype LineBreakBytes = 2;

// The next boundary of the kind after (or before) index, or the text's edge.
int Boundary(const QString& text, int index, QTextBoundaryFinder::BoundaryType type, bool forward,
             bool wordStartsOnly) {
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(index);
    for (;;) {
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0)
            return forward ? int(text.size()) : 0;
        if (!wordStartsOnly || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            return int(next);
    }
}

} // namespace

qsizetype MemoMotion::Step(qsizetype pos, Unit unit, bool forward) {
    const TextBuffer& buffer = document_.Buffer();
    const auto layout = layout_.At(pos);
    const MemoSpan& block = layout->Block();
    const DisplayLine& display = layout->Display();
    const int index = display.IndexOf(pos - block.start);
    const auto type =
        unit == Unit::Grapheme ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Word;
    if (forward) {
        if (index < display.Text().size()) {
            const int next = Boundary(display.Text(), index, type, true, unit == Unit::Word);
            return block.start + display.ByteAt(next);
        }
        if (block.lastInLine && block.end < buffer.Size())
            return block.end + LineBreakBytes;
        return block.end;
    }
    if (index > 0) {
        const int previous = Boundary(display.Text(), index, type, false, unit == Unit::Word);
        return block.start + display.ByteAt(previous);
    }
    if (block.start == 0)
        return 0;
    if (block.segment == 0)
        return block.start - LineBreakBytes;
    // From the end of the segment before, which pos itself does not belong to.
    const auto before = layout_.Get(*layout_.Blocks().Previous(block));
    const QString& text = before->Display().Text();
    const int previous = Boundary(text, int(text.size()), type, false, unit == Unit::Word);
    return before->Block().start + before->Display().ByteAt(previous);
}

qsizetype MemoMotion::NextCharacter(qsizetype pos) {
    return Step(pos, Unit::Grapheme, true);
}
qsizetype MemoMotion::PreviousCharacter(qsizetype pos) {
    return Step(pos, Unit::Grapheme, false);
}
qsizetype MemoMotion::NextWord(qsizetype pos) {
    return Step(pos, Unit::Word, true);
}
qsizetype MemoMotion::PreviousWord(qsizetype pos) {
    return Step(pos, Unit::Word, false);
}

qsizetype MemoMotion::RowStart(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    return layout_.Get(row.block)->RowStart(row.row);
}

qsizetype MemoMotion::RowEnd(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    return layout_.Get(row.block)->RowEnd(row.row);
}

qsizetype MemoMotion::Rows(qsizetype pos, qsizetype count) {
    const MemoRow from = layout_.RowAt(pos);
    if (!column_)
        column_ = layout_.Get(from.block)->XOf(pos);
    const MemoRow to = layout_.Walk(from, count);
    if (to.block == from.block && to.row == from.row && count != 0)
        return count < 0 ? 0 : document_.Size();
    return layout_.Get(to.block)->PosAtX(to.row, *column_);
}

std::pair<qsizetype, qsizetype> MemoMotion::WordAround(qsizetype pos) {
    const auto layout = layout_.At(pos);
    const MemoSpan& block = layout->Block();
    const DisplayLine& display = layout->Display();
    int index = display.IndexOf(pos - block.start);
    if (index >= display.Text().size() && index > 0)
        --index;
    const int start =
        index > 0 ? Boundary(display.Text(), index + 1, QTextBoundaryFinder::Word, false, false)
                  : 0;
    const int end = Boundary(display.Text(), index, QTextBoundaryFinder::Word, true, false);
    return {block.start + display.ByteAt(start), block.start + display.ByteAt(end)};
}

std::pair<qsizetype, qsizetype> MemoMotion::LineAround(qsizetype pos) {
    const TextBuffer& buffer = document_.Buffer();
    const qsizetype line = buffer.LineOf(pos);
    const qsizetype end =
        line + 1 < buffer.LineCount() ? buffer.LineStart(line + 1) : buffer.Size();
    return {buffer.LineStart(line), end};
}
