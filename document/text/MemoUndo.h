#pragma once

#include "document/text/MemoDocument.h"

#include <QByteArray>
#include <QUndoCommand>

// One edit on the undo stack: the bytes it removed and inserted at pos. The
// edit is made before the command is pushed, so that a failed allocation
// leaves the stack as it was; typing merges into words, deleting into runs.
class MemoEditCommand : public QUndoCommand {
public:
    enum class Kind { Other, Typing, Backspace, Delete };

    MemoEditCommand(MemoDocument& document, Kind kind, qsizetype pos, QByteArray removed,
                    QByteArray inserted, MemoSelection before);

    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;
    // Later edits start a command of their own.
    void Seal() { sealed_ = true; }

private:
    MemoDocument& document_;
    Kind kind_;
    qsizetype pos_;
    QByteArray removed_;
    QByteArray inserted_;
    MemoSelection before_;
    // The edit is made before the push, whose redo must not make it again.
    bool skipNextRedo_ = true;
    bool sealed_ = false;
};
