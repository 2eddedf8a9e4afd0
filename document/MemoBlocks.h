#pragma once

#include <QtGlobal>
#include <optional>

class TextBuffer;

// A block is what is laid out in one piece: a whole line, or for a line
// longer than SegmentBytes one segment of it, so that a very long line is
// laid out only where it is visible. Segment bounds follow from the bytes
// near them alone, so no pass over the line is needed to find them.
struct MemoBlock {
    qsizetype line = 0;
    qsizetype segment = 0;
    qsizetype start = 0; // first byte
    qsizetype end = 0;   // one past the last byte, before the line's CR LF
    bool lastInLine = true;

    bool operator==(const MemoBlock&) const = default;
};

class MemoBlocks {
public:
    static constexpr qsizetype SegmentBytes = 16384;

    explicit MemoBlocks(const TextBuffer& buffer) : buffer_(buffer) {}

    // The block holding pos; a line's end belongs to its last block.
    MemoBlock At(qsizetype pos) const;
    std::optional<MemoBlock> Next(const MemoBlock& block) const;
    std::optional<MemoBlock> Previous(const MemoBlock& block) const;
    MemoBlock Make(qsizetype line, qsizetype segment) const;
    qsizetype SegmentCount(qsizetype line) const;
    // Whether an edit at pos leaves the block's bytes and bounds as they were:
    // a segment that ends well before it.
    bool KeptBy(const MemoBlock& block, qsizetype pos) const;

private:
    qsizetype SegmentStart(qsizetype lineStart, qsizetype lineEnd, qsizetype segment) const;

    const TextBuffer& buffer_;
};
