#include "document/input/MemoEditing.h"

#include "document/input/MemoMotion.h"
#include "document/text/MemoCapacity.h"

void MemoEditing::Edit(MemoEditCommand::Kind kind, qsizetype pos, qsizetype length,
                       const QByteArray& bytes) {
    const MemoSelection before = document_.Selection();
    QByteArray removed = document_.Buffer().Slice(pos, length);
    auto command =
        std::make_unique<MemoEditCommand>(document_, kind, pos, std::move(removed), bytes, before);
    document_.Replace(pos, length, bytes);
    motion_.ForgetColumn();
    history_.push(command.release());
}

void MemoEditing::Type(const QByteArray& bytes) {
    const MemoSelection selection = document_.Selection();
    if (bytes.isEmpty() && selection.Empty())
        return;
    Edit(MemoEditCommand::Kind::Typing, selection.Start(), selection.End() - selection.Start(),
         bytes);
}

// A paste the memory cannot take is refused quietly, as a desktop text field
// refuses text beyond its capacity.
void MemoEditing::Paste(const QByteArray& bytes) {
    const MemoSelection selection = document_.Selection();
    if (!MemoCanHold(document_.Buffer().Size() + bytes.size()))
        return;
    Edit(MemoEditCommand::Kind::Other, selection.Start(), selection.End() - selection.Start(),
         bytes);
    Seal();
}

void MemoEditing::DeleteSelection() {
    const MemoSelection selection = document_.Selection();
    if (selection.Empty())
        return;
    Edit(MemoEditCommand::Kind::Other, selection.Start(), selection.End() - selection.Start(), {});
}

void MemoEditing::DeleteBackward(bool byWord) {
    const MemoSelection selection = document_.Selection();
    if (!selection.Empty())
        return DeleteSelection();
    const qsizetype caret = selection.caret;
    const qsizetype from = byWord ? motion_.PreviousWord(caret) : motion_.PreviousCharacter(caret);
    if (from < caret)
        Edit(MemoEditCommand::Kind::Backspace, from, caret - from, {});
}

void MemoEditing::DeleteForward(bool byWord) {
    const MemoSelection selection = document_.Selection();
    if (!selection.Empty())
        return DeleteSelection();
    const qsizetype caret = selection.caret;
    const qsizetype to = byWord ? motion_.NextWord(caret) : motion_.NextCharacter(caret);
    if (to > caret)
        Edit(MemoEditCommand::Kind::Delete, caret, to - caret, {});
}

void MemoEditing::Undo() {
    motion_.ForgetColumn();
    history_.undo();
    Seal();
}

void MemoEditing::Redo() {
    motion_.ForgetColumn();
    history_.redo();
    Seal();
}

void MemoEditing::Seal() {
    if (history_.index() == 0)
        return;
    auto* top = const_cast<QUndoCommand*>(history_.command(history_.index() - 1));
    static_cast<MemoEditCommand*>(top)->Seal();
}
