#include "document/input/MemoEditing.h"

#include "document/Exceptions.h"
#include "document/input/MemoMotion.h"
#include "document/text/MemoCapacity.h"

#include <new>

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

namespace {
// What an edit takes besides the inserted bytes, which a large text's blocks
// share: the replaced bytes kept for undo, new stores for the blocks at the
// two ends, and the index.
qint64 EditBytes(qsizetype inserted, qsizetype removed) {
    constexpr qint64 EndBlocks = 4 * TextBuffer::BlockSize;
    return qint64(removed) + EndBlocks + MemoIndexBytes(inserted);
}
} // namespace

// The bytes are made first, then the edit.
bool MemoEditing::Fits(qsizetype bytes) const {
    return MemoCanTake(qint64(bytes) + EditBytes(bytes, 0));
}

bool MemoEditing::Paste(const QByteArray& bytes) {
    const MemoSelection selection = document_.Selection();
    return PasteOver(selection.Start(), selection.End() - selection.Start(), bytes);
}

bool MemoEditing::PasteAt(qsizetype pos, const QByteArray& bytes) {
    return PasteOver(pos, 0, bytes);
}

// The edit makes every large allocation before it changes the text; memory
// that runs out there refuses the paste. A failure after the change is
// reported like any other.
bool MemoEditing::PasteOver(qsizetype pos, qsizetype length, const QByteArray& bytes) {
    if (!MemoCanTake(EditBytes(bytes.size(), length)))
        return false;
    const quint64 revision = document_.Revision();
    try {
        Edit(MemoEditCommand::Kind::Other, pos, length, bytes);
    } catch (const EOutOfMemory&) {
        if (document_.Revision() != revision)
            throw;
        return false;
    } catch (const std::bad_alloc&) {
        if (document_.Revision() != revision)
            throw;
        return false;
    }
    Seal();
    return true;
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
    const qsizetype from = byWord ? motion_.PreviousWord(caret) : motion_.BackspaceStart(caret);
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
