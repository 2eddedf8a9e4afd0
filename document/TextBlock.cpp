#include "document/TextBlock.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool TextBlock::RunsInto(const TextBlock& next) const {
    return store.constData() == next.store.constData() && offset + size == next.offset;
}

namespace {
// Adds the offset after each LF in [from, size) of data that has a CR before
// it; from > 0.
void FindPairs(const char* data, qsizetype from, qsizetype size, std::vector<quint32>& found) {
    qsizetype at = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each beside the byte before it.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; size - at >= 16; at += 16) {
        const auto load = [](const char* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi8(load(data + at), lf),
                                            _mm_cmpeq_epi8(load(data + at - 1), cr));
        for (unsigned mask = unsigned(_mm_movemask_epi8(pairs)); mask != 0; mask &= mask - 1)
            found.push_back(quint32(at + __builtin_ctz(mask) + 1));
    }
#endif
    for (; at < size; ++at)
        if (data[at] == '\n' && data[at - 1] == '\r')
            found.push_back(quint32(at + 1));
}
} // namespace

// The found offsets are gathered in a scratch list first, so that each block
// keeps a list of exactly its own length.
void TextBlock::Index(bool crBefore) {
    thread_local std::vector<quint32> found;
    found.clear();
    if (size == 0)
        return breaks.clear();
    const char* data = Data();
    if (data[0] == '\n' && crBefore)
        found.push_back(1);
    FindPairs(data, 1, size, found);
    breaks.assign(found.begin(), found.end());
}

bool TextBlock::BreaksAgree(bool crBefore) const {
    const bool leadingLf = size > 0 && Data()[0] == '\n';
    const bool hasFirst = !breaks.empty() && breaks.front() == 1;
    return hasFirst == (leadingLf && crBefore);
}

// Only the pair made by a leading LF can change.
std::vector<quint32> TextBlock::BreaksWith(bool crBefore) const {
    std::vector<quint32> mended;
    mended.reserve(breaks.size() + 1);
    const bool hadFirst = !breaks.empty() && breaks.front() == 1;
    if (crBefore && size > 0 && Data()[0] == '\n')
        mended.push_back(1);
    mended.insert(mended.end(), breaks.begin() + (hadFirst ? 1 : 0), breaks.end());
    return mended;
}
