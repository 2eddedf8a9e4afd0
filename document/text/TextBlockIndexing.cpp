#include "document/text/TextBlockIndexing.h"

#include "document/Exceptions.h"
#include "document/text/Parallel.h"
#include "document/text/TextUnits.h"

#include <algorithm>

#include <new>

namespace {
// Below this a thread costs more than it saves.
constexpr qsizetype BlocksPerThread = 64;

// The blocks lie in order in one store, so a block's offset from the first
// one is its place in the text, and the bytes around it lie beside it.
TextBlockScan IndexRange(std::vector<TextBlock>& blocks, size_t from, size_t to) {
    TextBlockScan found;
    if (from >= to)
        return found;
    const char* first = blocks.front().Data();
    const char* end = blocks.back().Data() + blocks.back().size;
    for (size_t at = from; at < to; ++at) {
        const bool crBefore = at > 0 && blocks[at - 1].Last() == '\r';
        const bool lfAfter = at + 1 < blocks.size() && blocks[at + 1].Data()[0] == '\n';
        const TextBlockScan scan = blocks[at].Index(crBefore, lfAfter);
        TextBlock& block = blocks[at];
        if (scan.beyondAscii) {
            const char* data = block.Data();
            const char* after = data + block.size;
            const qsizetype before = std::min<qsizetype>(TextUnits::Reach, data - first);
            block.CountUnits(
                QByteArrayView(data - before, before),
                QByteArrayView(after, std::min<qsizetype>(TextUnits::Reach, end - after)));
        } else {
            block.units = block.size - block.breaks;
        }
        if (found.firstNul < 0 && scan.firstNul >= 0)
            found.firstNul = blocks[at].offset - blocks.front().offset + scan.firstNul;
        found.loneBreaks += scan.loneBreaks;
    }
    return found;
}
} // namespace

// Each part finds the breaks of its own stretch of blocks and reads no list
// but its own, so the parts share nothing that changes.
TextBlockScan IndexBlocks(std::vector<TextBlock>& blocks) {
    const qsizetype total = qsizetype(blocks.size());
    const size_t parts = ParallelParts(total, BlocksPerThread);
    const auto bound = [total, parts](size_t part) {
        return size_t(PartBound(total, part, parts));
    };
    std::vector<TextBlockScan> scans(parts);
    try {
        RunInParallel(parts, [&](size_t part) {
            scans[part] = IndexRange(blocks, bound(part), bound(part + 1));
        });
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
    TextBlockScan found;
    for (const TextBlockScan& scan : scans) {
        if (found.firstNul < 0)
            found.firstNul = scan.firstNul;
        found.loneBreaks += scan.loneBreaks;
    }
    return found;
}

IndexedText IndexUpToNul(const TextBuffer& buffer, QByteArray& text) {
    IndexedText indexed = buffer.Index(text);
    const qsizetype nul = indexed.scan.firstNul;
    if (nul < 0)
        return indexed;
    // Let go of the index's shares first, so that the cut copies nothing.
    indexed = {};
    text.truncate(nul);
    return buffer.Index(text);
}

TextBlockScan ScanText(QByteArrayView text) {
    // The blocks borrow the bytes and are gone when it returns.
    return TextBuffer().Index(QByteArray::fromRawData(text.data(), text.size())).scan;
}
