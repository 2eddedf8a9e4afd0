/*
 * Decides what a key press means without touching the text: KeyAction looks it up in a fixed table
 * of bindings, and TypesText tells whether its characters are to be typed. Both answer from the
 * event alone and keep no state.
 */
#include "document/input/MemoKeys.h"

#include <QKeyEvent>
#include <array>

namespace {

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// One row of the table. The modifiers must match exactly, so a key that does the same with and
// without Shift needs two rows, as Return does, unless it is a move.
struct Binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    MemoAction action;
    // Moves take Shift on top of modifiers to extend the selection.
    bool move;
};

// The first match from the top wins. A move also claims its modifiers plus Shift, so a row placed
// below it for that same combination would never be reached.
constexpr std::array Bindings{
    Binding{Qt::Key_Left, None, MemoAction::CharacterLeft, true},
    Binding{Qt::Key_Right, None, MemoAction::CharacterRight, true},
    Binding{Qt::Key_Left, Ctrl, MemoAction::WordLeft, true},
    Binding{Qt::Key_Right, Ctrl, MemoAction::WordRight, true},
    Binding{Qt::Key_Up, None, MemoAction::RowUp, true},
    Binding{Qt::Key_Down, None, MemoAction::RowDown, true},
    Binding{Qt::Key_Home, None, MemoAction::RowStart, true},
    Binding{Qt::Key_End, None, MemoAction::RowEnd, true},
    Binding{Qt::Key_Home, Ctrl, MemoAction::TextStart, true},
    Binding{Qt::Key_End, Ctrl, MemoAction::TextEnd, true},
    Binding{Qt::Key_PageUp, None, MemoAction::PageUp, true},
    Binding{Qt::Key_PageDown, None, MemoAction::PageDown, true},
    Binding{Qt::Key_Backspace, None, MemoAction::DeleteBackward, false},
    Binding{Qt::Key_Backspace, Shift, MemoAction::DeleteBackward, false},
    Binding{Qt::Key_Delete, None, MemoAction::DeleteForward, false},
    Binding{Qt::Key_Backspace, Ctrl, MemoAction::DeleteWordBackward, false},
    Binding{Qt::Key_Delete, Ctrl, MemoAction::DeleteWordForward, false},
    Binding{Qt::Key_Return, None, MemoAction::LineBreak, false},
    Binding{Qt::Key_Enter, None, MemoAction::LineBreak, false},
    Binding{Qt::Key_Return, Shift, MemoAction::LineBreak, false},
    Binding{Qt::Key_Enter, Shift, MemoAction::LineBreak, false},
    Binding{Qt::Key_Z, Ctrl, MemoAction::Undo, false},
    Binding{Qt::Key_Backspace, Qt::AltModifier, MemoAction::Undo, false},
    Binding{Qt::Key_Z, CtrlShift, MemoAction::Redo, false},
    Binding{Qt::Key_Y, Ctrl, MemoAction::Redo, false},
    Binding{Qt::Key_C, Ctrl, MemoAction::Copy, false},
    Binding{Qt::Key_Insert, Ctrl, MemoAction::Copy, false},
    Binding{Qt::Key_X, Ctrl, MemoAction::Cut, false},
    Binding{Qt::Key_Delete, Shift, MemoAction::Cut, false},
    Binding{Qt::Key_V, Ctrl, MemoAction::Paste, false},
    Binding{Qt::Key_Insert, Shift, MemoAction::Paste, false},
    Binding{Qt::Key_A, Ctrl, MemoAction::SelectAll, false},
    Binding{Qt::Key_F10, Shift, MemoAction::ContextMenu, false},
    Binding{Qt::Key_Menu, None, MemoAction::ContextMenu, false},
    Binding{Qt::Key_Tab, None, MemoAction::Swallow, false},
    Binding{Qt::Key_Backtab, Shift, MemoAction::Swallow, false},
    Binding{Qt::Key_Tab, Shift, MemoAction::Swallow, false},
};

// Keypad keys act as their main-keyboard twins.
Qt::KeyboardModifiers Significant(const QKeyEvent& event) {
    // The keypad flag has to go because KeyAction compares for equality: with it kept, Enter on
    // the keypad would match no row.
    return event.modifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

std::optional<MemoKey> KeyAction(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = Significant(event);
    for (const Binding& binding : Bindings) {
        if (binding.key != event.key())
            continue;
        if (modifiers == binding.modifiers)
            return MemoKey{binding.action, false};
        // Ctrl+Shift+Left fails both tests on the row for plain Left, then passes this one on the
        // Ctrl row: WordLeft with extend set. Shift+Delete does not pass on the row for plain
        // Delete, which is no move, and goes on to the one for Cut.
        if (binding.move && modifiers == (binding.modifiers | Qt::ShiftModifier))
            return MemoKey{binding.action, true};
    }
    return std::nullopt;
}

bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    // Alt with a letter is a menu access key, never typing.
    if (text.isEmpty() ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QChar c : text) {
        // Control characters, such as the carriage return that Return brings, are not printable. A
        // character beyond U+FFFF comes as two surrogates, which isPrint rejects one by one, so
        // they are let through.
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    return true;
}
