/*
 * Finds where a caret goes from a byte position: a character, word or row away, to a row's edge,
 * or around a word or line. Characters and words are searched in the display text of one span, so
 * a position is turned into an index there and the result back into bytes. Step serves both units
 * in both directions, and BackspaceStart narrows its result. Vertical moves share a remembered
 * column, which outlives the single call.
 */
#include "document/input/MemoMotion.h"

#include "document/text/CrLf.h"
#include "document/text/MemoDocument.h"
#include "document/view/MemoLayout.h"

#include <QTextBoundaryFinder>

namespace {

// The next boundary of the kind after (or before) index, or the text's edge.
int Boundary(const QString& text, int index, QTextBoundaryFinder::BoundaryType type, bool forward,
             bool wordStartsOnly) {
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(index);
    for (;;) {
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0)
            return forward ? int(text.size()) : 0;
        // In "ab cd" the boundaries after 0 are 2, the end of a word, and 3, the start of the
        // next; with wordStartsOnly the search passes over 2 and gives 3.
        if (!wordStartsOnly || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            return int(next);
    }
}

// Writers of Latin, Greek, Cyrillic, kana and Hangul syllables, and of
// emoji and symbols (script Common), take back a grapheme as a whole; in
// every other script a grapheme is typed as a base with its vowel signs,
// subscripts and tone marks, and BackSpace takes back the last of them.
bool TypedWhole(char32_t base) {
    switch (QChar::script(base)) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
        return true;
    case QChar::Script_Hangul:
        // A syllable, not the conjoining letters it is made of.
        return base >= 0xac00 && base <= 0xd7a3;
    default:
        return false;
    }
}

bool IsMark(char32_t code) {
    const QChar::Category category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The text index of the character that BackSpace takes back of the
// grapheme [from, to).
int LastTypedCharacter(const QString& text, int from, int to) {
    char32_t base = 0;
    int last = from;
    for (int i = from; i < to;) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < to
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        // The base is the last character that is no mark, or the first one if the grapheme starts
        // with a mark. A Latin e with a combining accent gives from; a Devanagari consonant and
        // its vowel sign at indexes 0 and 1 give 1.
        if (!IsMark(code) || base == 0)
            base = code;
        last = i;
        // Stepping over both halves of a pair keeps last off the second half, where a deletion
        // would split the character.
        i += QChar::requiresSurrogates(code) ? 2 : 1;
    }
    return TypedWhole(base) ? from : last;
}

} // namespace

qsizetype MemoMotion::Step(qsizetype pos, Unit unit, bool forward) {
    const TextBuffer& buffer = document_.Buffer();
    const auto layout = layout_.At(pos);
    const MemoSpan& span = layout->Span();
    const DisplayLine& display = layout->Display();
    const int index = display.IndexOf(pos - span.start);
    const auto type =
        unit == Unit::Grapheme ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Word;
    if (forward) {
        if (index < display.Text().size()) {
            const int next = Boundary(display.Text(), index, type, true, unit == Unit::Word);
            return span.start + display.ByteAt(next);
        }
        // Behind a line's last character the step crosses the CR LF as one. In "ab", CR LF, "cd"
        // it goes from 2 to 4, and backward from 4 to 2. A word move from 0 also stops at 2 before
        // it crosses.
        if (span.lastInLine && span.end < buffer.Size())
            return span.end + CrLf::Length;
        return span.end;
    }
    if (index > 0) {
        const int previous = Boundary(display.Text(), index, type, false, unit == Unit::Word);
        return span.start + display.ByteAt(previous);
    }
    if (span.start == 0)
        return 0;
    // Only the first span of a line has a CR LF before it; a later one follows directly on its
    // predecessor.
    if (span.index == 0)
        return span.start - CrLf::Length;
    // From the end of the span before, which pos itself does not belong to.
    const auto before = layout_.Get(*layout_.Spans().Previous(span));
    const QString& text = before->Display().Text();
    const int previous = Boundary(text, int(text.size()), type, false, unit == Unit::Word);
    return before->Span().start + before->Display().ByteAt(previous);
}

qsizetype MemoMotion::NextCharacter(qsizetype pos) {
    return Step(pos, Unit::Grapheme, true);
}
qsizetype MemoMotion::PreviousCharacter(qsizetype pos) {
    return Step(pos, Unit::Grapheme, false);
}
qsizetype MemoMotion::BackspaceStart(qsizetype pos) {
    // At 0 the step back stays at 0 and so does the result, which tells DeleteBackward that there
    // is nothing to delete.
    const qsizetype start = PreviousCharacter(pos);
    const auto layout = layout_.At(start);
    const MemoSpan& span = layout->Span();
    // A CR LF is always whole.
    if (pos > span.end)
        return start;
    const DisplayLine& display = layout->Display();
    const int from = display.IndexOf(start - span.start);
    const int to = display.IndexOf(pos - span.start);
    return span.start + display.ByteAt(LastTypedCharacter(display.Text(), from, to));
}

qsizetype MemoMotion::NextWord(qsizetype pos) {
    return Step(pos, Unit::Word, true);
}
qsizetype MemoMotion::PreviousWord(qsizetype pos) {
    return Step(pos, Unit::Word, false);
}

qsizetype MemoMotion::RowStart(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    return layout_.Get(row.span)->RowStart(row.row);
}

qsizetype MemoMotion::RowEnd(qsizetype pos) {
    const MemoRow row = layout_.RowAt(pos);
    return layout_.Get(row.span)->RowEnd(row.row);
}

qsizetype MemoMotion::Rows(qsizetype pos, qsizetype count) {
    const MemoRow from = layout_.RowAt(pos);
    // The x is measured only when none is remembered, so passing through a short row does not lose
    // it. MemoEditing calls ForgetColumn on edits, undo and redo for this reason.
    if (!column_)
        column_ = layout_.Get(from.span)->XOf(pos);
    const MemoRow to = layout_.Walk(from, count);
    // The walk could not leave the row: up from the first row goes to the text's start, down from
    // the last to its end.
    if (to.span == from.span && to.row == from.row && count != 0)
        return count < 0 ? 0 : document_.Size();
    return layout_.Get(to.span)->PosAtX(to.row, *column_);
}

std::pair<qsizetype, qsizetype> MemoMotion::WordAround(qsizetype pos) {
    const auto layout = layout_.At(pos);
    const MemoSpan& span = layout->Span();
    const DisplayLine& display = layout->Display();
    int index = display.IndexOf(pos - span.start);
    // At the end of the span's text the last character counts, so a position just behind a word
    // still finds that word.
    if (index >= display.Text().size() && index > 0)
        --index;
    // The backward search is strict, so it starts one past index to allow a boundary at index
    // itself: in "ab cd" with index 3 it goes from 4 to 3, and the forward search from 3 to 5.
    const int start =
        index > 0 ? Boundary(display.Text(), index + 1, QTextBoundaryFinder::Word, false, false)
                  : 0;
    const int end = Boundary(display.Text(), index, QTextBoundaryFinder::Word, true, false);
    return {span.start + display.ByteAt(start), span.start + display.ByteAt(end)};
}

std::pair<qsizetype, qsizetype> MemoMotion::LineAround(qsizetype pos) {
    const TextBuffer& buffer = document_.Buffer();
    const qsizetype line = buffer.LineOf(pos);
    // The range takes in the line's CR LF: in "ab", CR LF, "cd" position 1 gives 0 to 4, and
    // position 5, in the last line, gives 4 to 6.
    const qsizetype end =
        line + 1 < buffer.LineCount() ? buffer.LineStart(line + 1) : buffer.Size();
    return {buffer.LineStart(line), end};
}
