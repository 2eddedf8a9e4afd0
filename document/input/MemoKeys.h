#pragma once

#include <optional>

class QKeyEvent;

// What a key does in the text area.
enum class MemoAction {
    CharacterLeft,
    CharacterRight,
    WordLeft,
    WordRight,
    RowUp,
    RowDown,
    RowStart,
    RowEnd,
    TextStart,
    TextEnd,
    PageUp,
    PageDown,
    DeleteBackward,
    DeleteForward,
    DeleteWordBackward,
    DeleteWordForward,
    LineBreak,
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    SelectAll,
    // Shift+F10 and the Menu key: the edit menu at the caret.
    ContextMenu,
    // Tab and Shift+Tab: taken, and nothing happens.
    Swallow,
};

struct MemoKey {
    MemoAction action;
    // Shift with a move extends the selection.
    bool extend;
};

// The action of a key press, if the text area has one for it.
std::optional<MemoKey> KeyAction(const QKeyEvent& event);
// Whether the key press types its text.
bool TypesText(const QKeyEvent& event);
