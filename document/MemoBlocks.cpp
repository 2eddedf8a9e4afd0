/*
 * Cuts lines longer than SegmentBytes into segments and finds the block at a position or next to
 * another. Bounds are worked out afresh from the buffer on each call. Neighbouring blocks take
 * their shared bound from the same SegmentStart result, so they meet without gap or overlap.
 */
#include "document/MemoBlocks.h"

#include "document/DisplayCharset.h"
#include "document/TextBuffer.h"

#include <algorithm>

namespace {
// How far back a segment bound looks for a space, so that it rarely cuts a word.
constexpr qsizetype SpaceSearch = 512;
constexpr qsizetype MaxContinuationBytes = 3;
} // namespace

// The bound falls just behind the last space in the 512 bytes before the nominal one: in a line
// starting at 0 with that space at 16300, segment 1 starts at 16301.
qsizetype MemoBlocks::SegmentStart(qsizetype lineStart, qsizetype lineEnd,
                                   qsizetype segment) const {
    if (segment == 0)
        return lineStart;
    const qsizetype nominal = lineStart + segment * SegmentBytes;
    for (qsizetype pos = nominal; pos > nominal - SpaceSearch; --pos) {
        if (buffer_.At(pos - 1) == ' ')
            return pos;
    }
    // With no space near, the bound moves forward over bytes that cannot start a character.
    qsizetype pos = nominal;
    while (pos < lineEnd && pos < nominal + MaxContinuationBytes &&
           !DisplayCharset::CanStart(buffer_.At(pos)))
        ++pos;
    return pos;
}

qsizetype MemoBlocks::SegmentCount(qsizetype line) const {
    const qsizetype start = buffer_.LineStart(line);
    const qsizetype end = buffer_.LineEnd(line);
    const qsizetype length = end - start;
    qsizetype count = std::max<qsizetype>(1, (length + SegmentBytes - 1) / SegmentBytes);
    // That move can bring the last bound to the line's end; the segment would be empty, so it is
    // not counted.
    if (count > 1 && SegmentStart(start, end, count - 1) >= end)
        --count;
    return count;
}

bool MemoBlocks::KeptBy(const MemoBlock& block, qsizetype pos) const {
    if (block.lastInLine)
        return false;
    const qsizetype nextNominal =
        buffer_.LineStart(block.line) + (block.segment + 1) * SegmentBytes;
    // The block ends at the next bound, whose search may read just past its nominal place, so the
    // edit must lie beyond that.
    return nextNominal + MaxContinuationBytes < pos;
}

MemoBlock MemoBlocks::Make(qsizetype line, qsizetype segment) const {
    const qsizetype lineStart = buffer_.LineStart(line);
    const qsizetype lineEnd = buffer_.LineEnd(line);
    MemoBlock block;
    block.line = line;
    block.segment = segment;
    block.start = SegmentStart(lineStart, lineEnd, segment);
    if (lineEnd - lineStart <= SegmentBytes) {
        block.end = lineEnd;
        return block;
    }
    block.lastInLine = segment + 1 >= SegmentCount(line);
    block.end = block.lastInLine ? lineEnd : SegmentStart(lineStart, lineEnd, segment + 1);
    return block;
}

MemoBlock MemoBlocks::At(qsizetype pos) const {
    const qsizetype line = buffer_.LineOf(pos);
    const qsizetype lineStart = buffer_.LineStart(line);
    const qsizetype lineEnd = buffer_.LineEnd(line);
    if (lineEnd - lineStart <= SegmentBytes)
        return Make(line, 0);
    const qsizetype count = SegmentCount(line);
    // Only a first guess, as bounds shift: with segment 1 starting at 16301, position 16350 gives
    // 0 and the next loop moves it to 1.
    qsizetype segment = std::min((std::min(pos, lineEnd) - lineStart) / SegmentBytes, count - 1);
    while (segment + 1 < count && SegmentStart(lineStart, lineEnd, segment + 1) <= pos)
        ++segment;
    while (segment > 0 && SegmentStart(lineStart, lineEnd, segment) > pos)
        --segment;
    return Make(line, segment);
}

std::optional<MemoBlock> MemoBlocks::Next(const MemoBlock& block) const {
    if (!block.lastInLine)
        return Make(block.line, block.segment + 1);
    if (block.line + 1 >= buffer_.LineCount())
        return std::nullopt;
    return Make(block.line + 1, 0);
}

std::optional<MemoBlock> MemoBlocks::Previous(const MemoBlock& block) const {
    if (block.segment > 0)
        return Make(block.line, block.segment - 1);
    if (block.line == 0)
        return std::nullopt;
    return Make(block.line - 1, SegmentCount(block.line - 1) - 1);
}
