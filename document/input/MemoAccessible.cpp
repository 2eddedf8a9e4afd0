#include "document/input/MemoAccessible.h"

#include "document/input/MemoHost.h"
#include "document/text/DisplayCharset.h"
#include "document/text/MemoOffsets.h"
#include "document/text/TextBuffer.h"

#include <QWidget>

void MemoAccessible::Install(QAccessible::InterfaceFactory factory) {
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
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const MemoSelection selection = Memo().Selection();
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
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex) {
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
    Memo().Select(pos, pos);
}

QString MemoAccessible::text(int startOffset, int endOffset) const {
    const MemoOffsets& offsets = Memo().Offsets();
    const qsizetype start = offsets.PosOf(startOffset);
    const qsizetype end = offsets.PosOf(endOffset);
    if (end <= start)
        return {};
    return DisplayCharset::ToClipboardText(Memo().Buffer().Slice(start, end - start));
}

int MemoAccessible::characterCount() const {
    return Memo().Offsets().OffsetOf(Memo().Buffer().Size());
}

QRect MemoAccessible::characterRect(int offset) const {
    const QRect box = Memo().CharacterRectAt(Memo().Offsets().PosOf(offset));
    if (box.isNull())
        return {};
    return QRect(Memo().Viewport().mapToGlobal(box.topLeft()), box.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
    return Memo().Offsets().OffsetOf(Memo().CharacterAt(Memo().Viewport().mapFromGlobal(point)));
}

void MemoAccessible::scrollToSubstring(int startIndex, int) {
    Memo().ShowPos(Memo().Offsets().PosOf(startIndex));
}

QString MemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}
