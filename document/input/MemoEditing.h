#pragma once

#include "document/text/MemoUndo.h"

#include <QUndoStack>

class MemoMotion;

// The edits a person makes, each one undoable.
class MemoEditing {
public:
    MemoEditing(MemoDocument& document, MemoMotion& motion)
        : document_(document), motion_(motion) {}

    QUndoStack& History() { return history_; }

    // Typed text or an input method's commit, in place of the selection.
    void Type(const QByteArray& bytes);
    void InsertLineBreak() { Type(QByteArrayLiteral("\r\n")); }
    // A paste in place of the selection, or at pos with the selection left
    // to undo. One that memory cannot take is refused quietly, as a desktop
    // text field refuses text beyond its capacity, and changes nothing:
    // false then.
    bool Paste(const QByteArray& bytes);
    bool PasteAt(qsizetype pos, const QByteArray& bytes);
    // Whether a paste of this many bytes fits the memory left.
    bool Fits(qsizetype bytes) const;
    void DeleteSelection();
    // With a selection they delete it; otherwise one grapheme (a CR LF
    // whole; backward, in some scripts only its last character) or, by word,
    // up to the previous or next word start.
    void DeleteBackward(bool byWord);
    void DeleteForward(bool byWord);

    void Undo();
    void Redo();
    // The next edit does not merge into the last one.
    void Seal();
    void Forget() { history_.clear(); }

private:
    void Edit(MemoEditCommand::Kind kind, qsizetype pos, qsizetype length, const QByteArray& bytes);
    bool PasteOver(qsizetype pos, qsizetype length, const QByteArray& bytes);

    MemoDocument& document_;
    MemoMotion& motion_;
    QUndoStack history_;
};
