/*
 * Keeps the selection valid while the text changes and tells the listeners. An edit first updates
 * the buffer, the revision and the selection and only then makes its calls, the text's before the
 * selection's, so a listener finds all three up to date.
 */
#include "document/text/MemoDocument.h"

#include <algorithm>

qsizetype MemoDocument::Snap(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, buffer_.Size());
    // In "a\r\nb" position 2 lies inside the pair and becomes 1.
    if (pos > 0 && pos < buffer_.Size() && buffer_.At(pos - 1) == '\r' && buffer_.At(pos) == '\n')
        return pos - 1;
    return pos;
}

QByteArray MemoDocument::SelectedBytes() const {
    return buffer_.Slice(selection_.Start(), selection_.End() - selection_.Start());
}

void MemoDocument::Select(qsizetype anchor, qsizetype caret) {
    const MemoSelection selection{Snap(anchor), Snap(caret)};
    // Compared after snapping, so a move that ends at the same place calls nobody.
    if (selection == selection_)
        return;
    selection_ = selection;
    if (selectionChanged)
        selectionChanged();
}

void MemoDocument::Replace(qsizetype pos, qsizetype length, const QByteArray& bytes) {
    // One byte more on each side: a CR and an LF that meet form a line break.
    const auto near = [this](qsizetype at) { return std::clamp<qsizetype>(at, 0, Size()); };
    // The old line numbers and removed bytes must be taken before the buffer changes; newLastLine
    // can only be found afterwards.
    const qsizetype firstLine = buffer_.LineOf(near(pos - 1));
    const qsizetype oldLastLine = buffer_.LineOf(near(pos + length + 1));
    QByteArray removed;
    if (length > 0 && removedToRecord)
        removed = buffer_.Slice(pos, std::min(length, removedToRecord()));
    buffer_.ReplaceSharing(pos, length, bytes);
    ++revision_;
    const qsizetype after = pos + bytes.size();
    const qsizetype newLastLine = buffer_.LineOf(near(after + 1));
    selection_ = {Snap(after), Snap(after)};
    if (changed)
        changed(
            {pos, length, bytes.size(), firstLine, oldLastLine, newLastLine, std::move(removed)});
    if (selectionChanged)
        selectionChanged();
}

void MemoDocument::Assign(IndexedText text) {
    // Counted now, because the old text is gone after the assignment.
    const qsizetype removedUnits = buffer_.UnitsTo(buffer_.Size());
    buffer_.Assign(std::move(text));
    ++revision_;
    selection_ = {};
    if (reset)
        reset(removedUnits);
    if (selectionChanged)
        selectionChanged();
}
