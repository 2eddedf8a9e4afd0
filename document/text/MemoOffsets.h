#pragma once

#include <QtGlobal>
#include <limits>

class TextBuffer;

// Accessible offsets count the characters of the text as the clipboard gets
// it (UTF-16 units, a CR LF one line feed). Counting starts from the last
// place counted, so that reading near the caret stays cheap. Offsets are
// ints: in a text of more characters than an int counts, they reach up to
// the limit, and every place beyond it has the limit for its offset.
class MemoOffsets {
public:
    static constexpr int Limit = std::numeric_limits<int>::max();

    // limit: a small one lets tests reach it with little text.
    explicit MemoOffsets(const TextBuffer& buffer, int limit = Limit)
        : buffer_(buffer), limit_(limit) {}

    // The offset of pos, at most the limit.
    int OffsetOf(qsizetype pos) const;
    // The place of the character at offset, or Size() past the last one;
    // offsets beyond the limit are taken as the limit.
    qsizetype PosOf(int offset) const;
    // The text changed from pos on.
    void Edited(qsizetype pos);

private:
    // Wider than an offset, so that a step past the limit cannot wrap.
    struct Mark {
        qsizetype pos = 0;
        qint64 offset = 0;
    };
    // One character on from mark.
    Mark Step(Mark mark) const;

    const TextBuffer& buffer_;
    const int limit_;
    mutable Mark mark_;
};
