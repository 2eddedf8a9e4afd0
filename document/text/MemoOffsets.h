#pragma once

#include <QtGlobal>

class TextBuffer;

// Accessible offsets count the characters of the text as the clipboard gets
// it (UTF-16 units, a CR LF one line feed). Counting starts from the last
// place counted, so that reading near the caret stays cheap.
class MemoOffsets {
public:
    explicit MemoOffsets(const TextBuffer& buffer) : buffer_(buffer) {}

    int OffsetOf(qsizetype pos) const;
    qsizetype PosOf(int offset) const;
    // The text changed from pos on.
    void Edited(qsizetype pos);

private:
    struct Mark {
        qsizetype pos = 0;
        int offset = 0;
    };
    // One character on from mark.
    Mark Step(Mark mark) const;

    const TextBuffer& buffer_;
    mutable Mark mark_;
};
