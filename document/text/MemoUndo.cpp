/*
 * Undo and redo are the same Replace with the removed and inserted bytes swapped. QUndoStack calls
 * redo on a push, which does nothing that first time, then offers the new command to the one
 * before it through mergeWith. The older command absorbs the bytes and keeps its own before_, so
 * one undo returns to the selection before the whole run.
 */
#include "document/text/MemoUndo.h"

namespace {

bool IsSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Typing joins the group before it until a word begins after spaces.
bool StartsNewWord(const QByteArray& group, const QByteArray& typed) {
    return !group.isEmpty() && !typed.isEmpty() && IsSpace(group.back()) && !IsSpace(typed.front());
}

} // namespace

MemoEditCommand::MemoEditCommand(MemoDocument& document, Kind kind, qsizetype pos,
                                 QByteArray removed, QByteArray inserted, MemoSelection before)
    : document_(document), kind_(kind), pos_(pos), removed_(std::move(removed)),
      inserted_(std::move(inserted)), before_(before) {}

int MemoEditCommand::id() const {
    // Qt never tries to merge commands whose id is -1.
    return kind_ == Kind::Other ? -1 : int(kind_);
}

bool MemoEditCommand::mergeWith(const QUndoCommand* command) {
    const auto* other = static_cast<const MemoEditCommand*>(command);
    if (sealed_ || other->kind_ != kind_)
        return false;
    switch (kind_) {
    case Kind::Typing:
        // Typing joins only if it replaced nothing and begins right where the earlier insertion
        // ended.
        if (!other->removed_.isEmpty() || other->pos_ != pos_ + inserted_.size() ||
            StartsNewWord(inserted_, other->inserted_))
            return false;
        inserted_ += other->inserted_;
        return true;
    case Kind::Backspace:
        // Backspace runs grow to the left: "c" removed at 2, then "b" at 1, become "bc" at 1.
        if (other->pos_ + other->removed_.size() != pos_)
            return false;
        removed_.prepend(other->removed_);
        pos_ = other->pos_;
        return true;
    case Kind::Delete:
        // Forward deletion leaves the caret in place, so a run shares one position.
        if (other->pos_ != pos_)
            return false;
        removed_ += other->removed_;
        return true;
    case Kind::Other:
        break;
    }
    return false;
}

void MemoEditCommand::undo() {
    document_.Replace(pos_, inserted_.size(), removed_);
    // Must follow Replace, which puts the caret after the restored bytes.
    document_.Select(before_.anchor, before_.caret);
}

void MemoEditCommand::redo() {
    if (skipNextRedo_) {
        skipNextRedo_ = false;
        return;
    }
    document_.Replace(pos_, removed_.size(), inserted_);
}
