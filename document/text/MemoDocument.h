#pragma once

#include "document/text/TextBuffer.h"

#include <functional>

// The caret and the other end of the selection, as byte positions.
struct MemoSelection {
    qsizetype anchor = 0;
    qsizetype caret = 0;

    qsizetype Start() const { return std::min(anchor, caret); }
    qsizetype End() const { return std::max(anchor, caret); }
    bool Empty() const { return anchor == caret; }
    bool operator==(const MemoSelection&) const = default;
};

// A change of the text, for those who keep something derived from it.
struct MemoChange {
    qsizetype pos;
    qsizetype removed;
    qsizetype inserted;
    qsizetype firstLine;
    qsizetype oldLastLine;
    qsizetype newLastLine;
    // The first removed bytes, as many as removedToRecord asks for.
    QByteArray removedBytes;
};

// The text with its selection. Every change of either goes through here, so
// that a caret never stands between CR and LF and listeners hear of it.
class MemoDocument {
public:
    const TextBuffer& Buffer() const { return buffer_; }
    qsizetype Size() const { return buffer_.Size(); }
    const MemoSelection& Selection() const { return selection_; }
    QByteArray SelectedBytes() const;
    // Counts changes of the text, so that a stale reference can tell.
    quint64 Revision() const { return revision_; }

    void Select(qsizetype anchor, qsizetype caret);
    void SetCaret(qsizetype caret) { Select(caret, caret); }
    // Replaces [pos, pos + length) with bytes, all or nothing; the caret goes
    // after the inserted bytes. A large text's blocks share its bytes.
    void Replace(qsizetype pos, qsizetype length, const QByteArray& bytes);
    void Assign(IndexedText text);
    // For tests: the program never needs the text in one piece.
    QByteArrayView Contiguous() { return buffer_.Contiguous(); }

    // The position itself, or the start of the CR LF it would split.
    qsizetype Snap(qsizetype pos) const;

    std::function<void(const MemoChange&)> changed;
    // The whole text was replaced; the old one had this many accessible
    // units (TextUnits).
    std::function<void(qsizetype removedUnits)> reset;
    std::function<void()> selectionChanged;
    std::function<qsizetype()> removedToRecord;

private:
    TextBuffer buffer_;
    MemoSelection selection_;
    quint64 revision_ = 0;
};
