#include "document/text/TextBlock.h"

#include "document/text/TextUnits.h"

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
    scan.beyondAscii |= uchar(data[at]) >= 0x80;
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

// The bits set in a 16-bit mask, without a call where the processor has no
// instruction for it.
int Bits(unsigned mask) {
    mask -= (mask >> 1) & 0x5555u;
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return int((mask + (mask >> 8)) & 0x1Fu);
}

// Notes the breaks found so far where a window starts.
struct Windows {
    std::vector<quint32>& before;
    qsizetype found = 0;

    void At(qsizetype at) {
        if (at % TextBlock::Window == 0)
            before[size_t(at / TextBlock::Window)] = quint32(found);
    }
};

#if defined(__SSE2__)
// Sixteen bytes at a time, each beside the bytes before and after it: from
// at > 0, so that the byte before lies in the block, and while the byte after
// the sixteen does too; returns where it stopped. Window starts are
// multiples of sixteen, so each is met at the start of a step.
qsizetype ScanWide(const char* data, qsizetype at, qsizetype size, Windows& windows,
                   TextBlockScan& scan) {
    constexpr qsizetype Lanes = sizeof(__m128i);
    static_assert(TextBlock::Window % Lanes == 0);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const auto load = [data](qsizetype p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    };
    const auto mask = [](__m128i bytes) { return unsigned(_mm_movemask_epi8(bytes)); };
    __m128i seen = _mm_setzero_si128();
    for (; size - at > Lanes; at += Lanes) {
        windows.At(at);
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
        windows.found += Bits(mask(_mm_and_si128(isLf, crBefore)));
        const unsigned lone =
            mask(_mm_or_si128(_mm_andnot_si128(crBefore, isLf), _mm_andnot_si128(lfAfter, isCr)));
        if (lone != 0)
            scan.loneBreaks += Bits(lone);
        if (const unsigned nuls = mask(isNul); nuls && scan.firstNul < 0)
            scan.firstNul = at + __builtin_ctz(nuls);
    }
    scan.beyondAscii |= mask(seen) != 0;
    return at;
}
constexpr qsizetype WideStart = sizeof(__m128i);
#else
qsizetype ScanWide(const char*, qsizetype at, qsizetype, Windows&, TextBlockScan&) {
    return at;
}
constexpr qsizetype WideStart = 1;
#endif

// Whether the LF at `at` ends a break.
bool EndsBreak(const char* data, qsizetype at, bool crBefore) {
    return at > 0 ? data[at - 1] == '\r' : crBefore;
}
} // namespace

// The first bytes and the last ones are looked at one by one, the rest
// sixteen at a time.
TextBlockScan TextBlock::Index(bool crBefore, bool lfAfter) {
    Q_ASSERT(size >= 0 && size < std::numeric_limits<quint32>::max());
    std::vector<quint32> before(size_t((size + Window - 1) / Window));
    TextBlockScan scan;
    const char* data = Data();
    const Edges edges{crBefore, lfAfter};
    Windows windows{before};
    qsizetype at = 0;
    for (; at < std::min(size, WideStart); ++at) {
        windows.At(at);
        windows.found += ScanByte(data, at, size, edges, scan) ? 1 : 0;
    }
    for (at = ScanWide(data, at, size, windows, scan); at < size; ++at) {
        windows.At(at);
        windows.found += ScanByte(data, at, size, edges, scan) ? 1 : 0;
    }
    breaksBefore = std::move(before);
    breaks = windows.found;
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

void TextBlock::CountUnits(QByteArrayView before, QByteArrayView after) {
    units = TextUnits::Count(TextUnits::Framed(Bytes(), before, after));
}
