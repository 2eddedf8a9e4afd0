#include "document/TextBlockIndexing.h"

#include "document/Exceptions.h"
#include "document/Parallel.h"

#include <new>

namespace {
// Below this a thread costs more than it saves.
constexpr qsizetype BlocksPerThread = 64;
} // namespace

// Each part finds the breaks of its own stretch of blocks and reads no list
// but its own, so the parts share nothing that changes.
void IndexBlocks(std::vector<TextBlock>& blocks) {
    const qsizetype total = qsizetype(blocks.size());
    const size_t parts = ParallelParts(total, BlocksPerThread);
    try {
        RunInParallel(parts, [&blocks, total, parts](size_t part) {
            const qsizetype from = total * qsizetype(part) / qsizetype(parts);
            const qsizetype to = total * qsizetype(part + 1) / qsizetype(parts);
            for (qsizetype at = from; at < to; ++at)
                blocks[size_t(at)].Index(at > 0 && blocks[size_t(at) - 1].Last() == '\r');
        });
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
