#include "document/text/TextBlock.h"

#include <algorithm>
#include <cstring>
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

// The byte at `at` beside its neighbours; returns whether it ends a break.
bool ScanByte(const char* data, qsizetype at, qsizetype size, Edges edges, TextBlockScan& scan) {
    const bool crBefore = at > 0 ? data[at - 1] == '\r' : edges.crBefore;
    const bool lfAfter = at + 1 < size ? data[at + 1] == '\n' : edges.lfAfter;
    switch (data[at]) {
    case '\n':
        if (crBefore)
            return true;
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
    return false;
}

#if defined(__SSE2__)
// Sixteen bytes at a time, each beside the bytes before and after it: from
// at > 0, so that the byte before lies in the block, up to `to` and while
// the byte after the sixteen lies in the block too; returns where it
// stopped and adds the breaks it passed to `breaks`.
qsizetype ScanWide(const char* data, qsizetype at, qsizetype to, qsizetype size, qsizetype& breaks,
                   TextBlockScan& scan) {
    constexpr qsizetype Lanes = sizeof(__m128i);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const auto load = [data](qsizetype p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    };
    const auto mask = [](__m128i bytes) { return unsigned(_mm_movemask_epi8(bytes)); };
    for (; at + Lanes <= to && size - at > Lanes; at += Lanes) {
        const __m128i current = load(at);
        const __m128i isLf = _mm_cmpeq_epi8(current, lf);
        const __m128i isCr = _mm_cmpeq_epi8(current, cr);
        const __m128i isNul = _mm_cmpeq_epi8(current, nul);
        // Most runs of sixteen hold none of these.
        if (mask(_mm_or_si128(_mm_or_si128(isLf, isCr), isNul)) == 0)
            continue;
        const __m128i crBefore = _mm_cmpeq_epi8(load(at - 1), cr);
        const __m128i lfAfter = _mm_cmpeq_epi8(load(at + 1), lf);
        breaks += __builtin_popcount(mask(_mm_and_si128(isLf, crBefore)));
        const unsigned lone =
            mask(_mm_or_si128(_mm_andnot_si128(crBefore, isLf), _mm_andnot_si128(lfAfter, isCr)));
        if (lone != 0)
            scan.loneBreaks += __builtin_popcount(lone);
        if (const unsigned nuls = mask(isNul); nuls && scan.firstNul < 0)
            scan.firstNul = at + __builtin_ctz(nuls);
    }
    return at;
}
#else
qsizetype ScanWide(const char*, qsizetype at, qsizetype, qsizetype, qsizetype&, TextBlockScan&) {
    return at;
}
#endif

// The breaks that end in [from, to), the first byte and the last ones of
// the block looked at one by one.
qsizetype ScanRange(const char* data, qsizetype from, qsizetype to, qsizetype size, Edges edges,
                    TextBlockScan& scan) {
    qsizetype breaks = 0;
    qsizetype at = from;
    if (at == 0 && at < to)
        breaks += ScanByte(data, at++, size, edges, scan) ? 1 : 0;
    for (at = ScanWide(data, at, to, size, breaks, scan); at < to; ++at)
        breaks += ScanByte(data, at, size, edges, scan) ? 1 : 0;
    return breaks;
}

// Whether the LF at `at` ends a break.
bool EndsBreak(const char* data, qsizetype at, bool crBefore) {
    return at > 0 ? data[at - 1] == '\r' : crBefore;
}
} // namespace

TextBlockScan TextBlock::Index(bool crBefore, bool lfAfter) {
    Q_ASSERT(size >= 0 && size < std::numeric_limits<quint32>::max());
    std::vector<quint32> before(size_t((size + Window - 1) / Window));
    TextBlockScan scan;
    const char* data = Data();
    const Edges edges{crBefore, lfAfter};
    qsizetype found = 0;
    for (size_t window = 0; window < before.size(); ++window) {
        before[window] = quint32(found);
        const qsizetype from = qsizetype(window) * Window;
        found += ScanRange(data, from, std::min(size, from + Window), size, edges, scan);
    }
    breaksBefore = std::move(before);
    breaks = found;
    this->crBefore = crBefore;
    return scan;
}

// The break lies in the last window that fewer breaks end before.
qsizetype TextBlock::BreakEnd(qsizetype number) const {
    Q_ASSERT(number >= 0 && number < breaks);
    const auto after = std::upper_bound(breaksBefore.begin(), breaksBefore.end(), quint32(number));
    const auto window = qsizetype(after - breaksBefore.begin()) - 1;
    qsizetype left = number - qsizetype(breaksBefore[size_t(window)]);
    const char* data = Data();
    for (qsizetype at = window * Window;; ++at) {
        at = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at))) - data;
        if (EndsBreak(data, at, crBefore) && left-- == 0)
            return at + 1;
    }
}

qsizetype TextBlock::BreaksUpTo(qsizetype offset) const {
    Q_ASSERT(offset >= 0 && offset <= size);
    const qsizetype window = offset / Window;
    if (window >= qsizetype(breaksBefore.size()))
        return breaks;
    qsizetype found = breaksBefore[size_t(window)];
    const char* data = Data();
    for (qsizetype at = window * Window; at < offset; ++at) {
        const void* lf = std::memchr(data + at, '\n', size_t(offset - at));
        if (!lf)
            break;
        at = static_cast<const char*>(lf) - data;
        found += EndsBreak(data, at, crBefore) ? 1 : 0;
    }
    return found;
}

bool TextBlock::BreaksAgree(bool crBefore) const {
    return size == 0 || Data()[0] != '\n' || this->crBefore == crBefore;
}

// Only the pair made by a leading LF can change, and with it the count of
// every window after the first.
TextBlock TextBlock::WithCrBefore(bool crBefore) const {
    TextBlock mended = *this;
    mended.crBefore = crBefore;
    if (BreaksAgree(crBefore))
        return mended;
    const qsizetype change = crBefore ? 1 : -1;
    mended.breaks += change;
    for (size_t window = 1; window < mended.breaksBefore.size(); ++window)
        mended.breaksBefore[window] = quint32(qsizetype(mended.breaksBefore[window]) + change);
    return mended;
}
