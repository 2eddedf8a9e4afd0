/*
 * Tells screen readers what changed in a text area. Edited and Replaced report the text and mark a
 * caret event as due; SelectionChanged sends that event, compares the selection with the last one
 * noted and reports the difference. Inserted text is read back from the memo's buffer, so the
 * change has to be in the buffer before either is called.
 */
#include "document/input/MemoAnnouncer.h"

#include "document/input/MemoHost.h"
#include "document/text/DisplayCharset.h"
#include "document/text/MemoOffsets.h"
#include "document/text/TextBuffer.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QWidget>
#include <algorithm>

namespace {
QString Spaces(qsizetype count) {
    // A removed text longer than Cap is told as Cap spaces, which bounds the string built for it.
    return QString(std::min(count, MemoAnnouncer::Cap), QLatin1Char(' '));
}
} // namespace

void MemoAnnouncer::Edited(qsizetype pos, const QByteArray& removed, qsizetype inserted) {
    // Set even while no screen reader is active. An edit such as deleting the character after the
    // caret leaves its position the same, and without this mark SelectionChanged would send no
    // caret event.
    caretDue_ = true;
    if (!QAccessible::isActive())
        return;
    // The text before pos is untouched by the edit, so one offset serves both events. Replacing
    // "ab" with "xyz" at 5 is told as "ab" removed at 5, then "xyz" inserted at 5.
    const int offset = memo_.Offsets().OffsetOf(pos);
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(&memo_.Widget(), offset,
                                         DisplayCharset::ToClipboardText(removed));
        QAccessible::updateAccessibility(&event);
    }
    if (inserted > 0) {
        const QByteArray bytes = memo_.Buffer().Slice(pos, std::min(inserted, Cap));
        QAccessibleTextInsertEvent event(&memo_.Widget(), offset,
                                         DisplayCharset::ToClipboardText(bytes));
        QAccessible::updateAccessibility(&event);
    }
}

// As Qt's text widgets do, the old text is told by its length alone, in
// spaces; the new one is read from its start.
void MemoAnnouncer::Replaced(qsizetype removedUnits) {
    caretDue_ = true;
    if (!QAccessible::isActive())
        return;
    const TextBuffer& buffer = memo_.Buffer();
    const QString inserted =
        DisplayCharset::ToClipboardText(buffer.Slice(0, std::min(buffer.Size(), Cap)));
    QWidget* widget = &memo_.Widget();
    if (removedUnits == 0 && inserted.isEmpty())
        return;
    if (removedUnits == 0) {
        QAccessibleTextInsertEvent event(widget, 0, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(widget, 0, Spaces(removedUnits));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(widget, 0, Spaces(removedUnits), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void MemoAnnouncer::SelectionChanged() {
    const MemoSelection selection = memo_.Selection();
    const bool caretMoved = caretDue_ || selection.caret != announced_.caret;
    // Two empty selections differ only in the caret, which has its own event. Going from 3 to 7
    // selected to nothing selected is reported, so the reader learns that the selection is gone.
    const bool selectionChanged =
        selection != announced_ && (!selection.Empty() || !announced_.Empty());
    // Noted before the check for an active reader, so one that starts later is told of changes
    // from the latest state and not from an old one.
    announced_ = selection;
    caretDue_ = false;
    if (!QAccessible::isActive())
        return;
    const MemoOffsets& offsets = memo_.Offsets();
    const int caret = offsets.OffsetOf(selection.caret);
    if (caretMoved) {
        QAccessibleTextCursorEvent event(&memo_.Widget(), caret);
        QAccessible::updateAccessibility(&event);
    }
    if (selectionChanged) {
        QAccessibleTextSelectionEvent event(&memo_.Widget(), offsets.OffsetOf(selection.Start()),
                                            offsets.OffsetOf(selection.End()));
        // Qt's event takes the selection's end as the caret unless told otherwise, but a selection
        // made backwards has its caret at the start.
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
}
