/*
 * Lets screen readers read a text area and move its caret and selection through Qt's accessible
 * text interface. Offsets coming from Qt are turned by MemoOffsets into buffer positions, and
 * positions back into offsets, so much of the code is a conversion around a call to the memo. The
 * three boundary reads share one path: OutsideText turns bad offsets away, then ReadAround lets Qt
 * search a few lines and shifts the result to the whole text. The memo is held by reference and
 * has to outlive this object.
 */
#include "document/input/MemoAccessible.h"

#include "document/input/MemoHost.h"
#include "document/text/DisplayCharset.h"
#include "document/text/MemoOffsets.h"
#include "document/text/TextBuffer.h"

#include <QWidget>
#include <algorithm>

namespace {
// A stretch of the text, read with the boundary rules Qt applies to a whole
// one: the line an offset is in, with the lines before and after it, holds
// every boundary a screen reader asks for but a sentence across lines.
class TextStretch final : public QAccessibleTextInterface {
public:
    explicit TextStretch(QString text) : text_(std::move(text)) {}

    // Only text and characterCount give real answers, as they supply the content to search. The
    // other overrides are there because the interface leaves them pure virtual.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString text_;
};
} // namespace

void MemoAccessible::Install(QAccessible::InterfaceFactory factory) {
    // The initialiser of a local static runs once, so a factory passed in a later call is ignored.
    static const bool installed = [factory] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

MemoAccessible::MemoAccessible(MemoHost& memo)
    : QAccessibleWidget(&memo.Widget(), QAccessible::EditableText), memo_(memo) {}

QAccessible::State MemoAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString MemoAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(kind);
}

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the text interface is the second base class, at another address than the
    // first, and a plain this turned into void* would be used as the wrong type.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const MemoSelection selection = Memo().Selection();
    // There is one selection at most, so any index but 0 is answered like an empty selection, with
    // both bounds set to 0.
    if (selectionIndex != 0 || selection.Empty()) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = Memo().Offsets().OffsetOf(selection.Start());
    *endOffset = Memo().Offsets().OffsetOf(selection.End());
}

int MemoAccessible::selectionCount() const {
    return Memo().Selection().Empty() ? 0 : 1;
}

void MemoAccessible::addSelection(int startOffset, int endOffset) {
    // The memo holds a single selection, so adding one replaces the one that is there.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex) {
    // Selecting from the caret to the caret drops the selection without moving the caret or
    // touching the text.
    if (selectionIndex == 0)
        Memo().Select(Memo().Selection().caret, Memo().Selection().caret);
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    const MemoOffsets& offsets = Memo().Offsets();
    Memo().Select(offsets.PosOf(startOffset), offsets.PosOf(endOffset));
}

int MemoAccessible::cursorPosition() const {
    return Memo().Offsets().OffsetOf(Memo().Selection().caret);
}

void MemoAccessible::setCursorPosition(int position) {
    const qsizetype pos = Memo().Offsets().PosOf(position);
    // An empty selection is how the caret is placed, so a selection that was there is dropped.
    Memo().Select(pos, pos);
}

QString MemoAccessible::text(int startOffset, int endOffset) const {
    const MemoOffsets& offsets = Memo().Offsets();
    const qsizetype start = offsets.PosOf(startOffset);
    const qsizetype end = offsets.PosOf(endOffset);
    // Bounds that are equal or in the wrong order give an empty text. The length is taken after
    // both ends are converted, as Slice counts in buffer positions and not in offsets.
    if (end <= start)
        return {};
    return DisplayCharset::ToClipboardText(Memo().Buffer().Slice(start, end - start));
}

int MemoAccessible::characterCount() const {
    // The offset of the buffer's end is the number of characters, so the text need not be
    // converted to count it.
    return Memo().Offsets().OffsetOf(Memo().Buffer().Size());
}

QRect MemoAccessible::characterRect(int offset) const {
    const QRect box = Memo().CharacterRectAt(Memo().Offsets().PosOf(offset));
    // A null box is returned as it is; mapped to the screen it would look like a real place.
    if (box.isNull())
        return {};
    return QRect(Memo().Viewport().mapToGlobal(box.topLeft()), box.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
    // The way of characterRect in reverse: from the screen to the viewport, then to a buffer
    // position, then to an offset.
    return Memo().Offsets().OffsetOf(Memo().CharacterAt(Memo().Viewport().mapFromGlobal(point)));
}

void MemoAccessible::scrollToSubstring(int startIndex, int) {
    // Only the start is brought into view; the end index is not used.
    Memo().ShowPos(Memo().Offsets().PosOf(startIndex));
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    if (OutsideText(offset, startOffset, endOffset))
        return {};
    // Without a boundary there is no edge to look for near the offset, so Qt's default runs on
    // this object and its full text.
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    return ReadAround(&QAccessibleTextInterface::textBeforeOffset, offset, boundaryType,
                      startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    if (OutsideText(offset, startOffset, endOffset))
        return {};
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    return ReadAround(&QAccessibleTextInterface::textAfterOffset, offset, boundaryType, startOffset,
                      endOffset);
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int* startOffset, int* endOffset) const {
    if (OutsideText(offset, startOffset, endOffset))
        return {};
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    // At the end of the text is the word or line that ends there, as the caret
    // after the last word is on it; Qt's reading would search for ever.
    if (offset > 0 && offset == characterCount() && boundaryType != QAccessible::CharBoundary)
        --offset;
    // For "one two", with 7 characters, a word asked for at offset 7 is looked up at 6 and gives
    // "two". The reads before and after an offset make no such step back.
    return ReadAround(&QAccessibleTextInterface::textAtOffset, offset, boundaryType, startOffset,
                      endOffset);
}

// Nothing is found outside the text (where Qt's reading of a whole text
// can search for ever); the whole text is read only when asked for without a
// boundary.
bool MemoAccessible::OutsideText(int offset, int* startOffset, int* endOffset) const {
    // An offset equal to the count is accepted, as the caret can stand after the last character.
    if (offset >= 0 && offset <= characterCount())
        return false;
    *startOffset = *endOffset = -1;
    return true;
}

// What the stretch finds may reach its edge, as a run of spaces and line
// breaks can, or lie beyond it; then it grows on that side and is read
// again.
QString MemoAccessible::ReadAround(Read read, int offset,
                                   QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                   int* endOffset) const {
    const TextBuffer& buffer = Memo().Buffer();
    const MemoOffsets& offsets = Memo().Offsets();
    // The line is found once from the offset; the passes below only change how many lines around
    // it are read.
    const qsizetype line = buffer.LineOf(offsets.PosOf(offset));
    qsizetype linesBefore = 1;
    qsizetype linesAfter = 1;
    for (;;) {
        const qsizetype first = std::max<qsizetype>(0, line - linesBefore);
        const qsizetype after = line + 1 + linesAfter;
        const qsizetype from = buffer.LineStart(first);
        const qsizetype to = after < buffer.LineCount() ? buffer.LineStart(after) : buffer.Size();
        const int base = offsets.OffsetOf(from);
        const TextStretch stretch(DisplayCharset::ToClipboardText(buffer.Slice(from, to - from)));
        // The call is virtual, but TextStretch does not override the three reads, so Qt's own
        // search runs on the stretch and does not come back here. With base 400, offset 412 is
        // asked for as 12.
        const QString found = (stretch.*read)(offset - base, boundaryType, startOffset, endOffset);
        const bool none = *startOffset < 0;
        // A result that touches the edge of the stretch may go on beyond it, unless that edge is
        // also the edge of the text. When nothing was found, both sides count as cut wherever text
        // remains.
        const bool cutBefore = (none || *startOffset == 0) && from > 0;
        const bool cutAfter =
            (none || *endOffset == stretch.characterCount()) && to < buffer.Size();
        if (!cutBefore && !cutAfter) {
            // The base is added only on the way out, as each pass writes both bounds anew: 10 to
            // 15 with base 400 becomes 410 to 415. A bound of -1 means nothing was found and must
            // stay negative.
            for (int* bound : {startOffset, endOffset})
                if (*bound >= 0)
                    *bound += base;
            return found;
        }
        // Only a side that was cut grows, and by doubling, so few passes are needed even for a
        // long run of empty lines. The loop ends at the latest when the stretch is the whole text,
        // where neither side can be cut.
        linesBefore *= cutBefore ? 2 : 1;
        linesAfter *= cutAfter ? 2 : 1;
    }
}

// No attributes are told, and the run they would cover is empty, with both bounds at the offset
// asked about.
QString MemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}
