#include "document/text/TextBlock.h"

#include "document/text/TextUnits.h"

#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool TextBlock::RunsInto(const TextBlock& next) const {
    return store.constData() == next.store.constData() && offset + size == next.offset;
}

namespace {
struct Edges {
    bool crBefore;
    bool lfAfter;
};

// The byte at `at` beside its neighbours.
void ScanByte(const char* data, qsizetype at, qsizetype size, Edges edges,
              std::vector<quint32>& found, TextBlockScan& scan) {
    const bool crBefore = at > 0 ? data[at - 1] == '\r' : edges.crBefore;
    const bool lfAfter = at + 1 < size ? data[at + 1] == '\n' : edges.lfAfter;
    scan.beyondAscii |= uchar(data[at]) >= 0x80;
    switch (data[at]) {
    case '\n':
        if (crBefore)
            found.push_back(quint32(at + 1));
        else
            ++scan.loneBreaks;
        break;
    case '\r':
        scan.loneBreaks += lfAfter ? 0 : 1;
        break;
    case '\0':
        if (scan.firstNul < 0)
            scan.firstNul = at;
        break;
    default:
        break;
    }
}

#if defined(__SSE2__)
// Sixteen bytes at a time, each beside the bytes before and after it: from
// at > 0, so that the byte before lies in the block, and while the byte after
// the sixteen does too; returns where it stopped.
qsizetype ScanWide(const char* data, qsizetype at, qsizetype size, std::vector<quint32>& found,
                   TextBlockScan& scan) {
    constexpr qsizetype Lanes = sizeof(__m128i);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const auto load = [data](qsizetype p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    };
    const auto mask = [](__m128i bytes) { return unsigned(_mm_movemask_epi8(bytes)); };
    __m128i seen = _mm_setzero_si128();
    for (; size - at > Lanes; at += Lanes) {
        const __m128i current = load(at);
        seen = _mm_or_si128(seen, current);
        const __m128i isLf = _mm_cmpeq_epi8(current, lf);
        const __m128i isCr = _mm_cmpeq_epi8(current, cr);
        const __m128i isNul = _mm_cmpeq_epi8(current, nul);
        // Most runs of sixteen hold none of these.
        if (mask(_mm_or_si128(_mm_or_si128(isLf, isCr), isNul)) == 0)
            continue;
        const __m128i crBefore = _mm_cmpeq_epi8(load(at - 1), cr);
        const __m128i lfAfter = _mm_cmpeq_epi8(load(at + 1), lf);
        for (unsigned pairs = mask(_mm_and_si128(isLf, crBefore)); pairs != 0; pairs &= pairs - 1)
            found.push_back(quint32(at + __builtin_ctz(pairs) + 1));
        const unsigned lone =
            mask(_mm_or_si128(_mm_andnot_si128(crBefore, isLf), _mm_andnot_si128(lfAfter, isCr)));
        if (lone != 0)
            scan.loneBreaks += __builtin_popcount(lone);
        if (const unsigned nuls = mask(isNul); nuls && scan.firstNul < 0)
            scan.firstNul = at + __builtin_ctz(nuls);
    }
    scan.beyondAscii |= mask(seen) != 0;
    return at;
}
#else
qsizetype ScanWide(const char*, qsizetype at, qsizetype, std::vector<quint32>&, TextBlockScan&) {
    return at;
}
#endif
} // namespace

// The found offsets are gathered in a scratch list first, so that each block
// keeps a list of exactly its own length.
TextBlockScan TextBlock::Index(bool crBefore, bool lfAfter) {
    Q_ASSERT(size >= 0 && size < std::numeric_limits<quint32>::max());
    thread_local std::vector<quint32> found;
    found.clear();
    TextBlockScan scan;
    const char* data = Data();
    const Edges edges{crBefore, lfAfter};
    qsizetype at = 0;
    if (size > 0)
        ScanByte(data, at++, size, edges, found, scan);
    for (at = ScanWide(data, at, size, found, scan); at < size; ++at)
        ScanByte(data, at, size, edges, found, scan);
    breaks.assign(found.begin(), found.end());
    return scan;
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

void TextBlock::CountUnits(QByteArrayView before, QByteArrayView after) {
    units = TextUnits::Count(TextUnits::Framed(Bytes(), before, after));
}
