#pragma once

#include <QtGlobal>
#include <limits>

class TextBuffer;

// Accessible offsets count the characters of the text as the clipboard gets
// it (UTF-16 units, a CR LF one line feed), from the counts the text keeps
// per block, so that any place maps at the same small cost. Offsets are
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

private:
    const TextBuffer& buffer_;
    const int limit_;
};
