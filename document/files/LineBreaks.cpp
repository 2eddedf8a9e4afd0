#include "document/files/LineBreaks.h"

#include "document/files/FileBuffers.h"
#include "document/text/Parallel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';
// A large text is counted in parts of at least this, on several threads.
constexpr qsizetype CountPartBytes = 4 * 1024 * 1024;

struct ByteRange {
    unsigned char first;
    unsigned char last;
};

struct DoubleByteSet {
    std::string_view name;
    std::initializer_list<ByteRange> leads;
};

// The double-byte sets glibc locales use, with their lead-byte ranges. EUC-JP
// and EUC-TW have three- and four-byte characters whose later bytes are never
// below 0xA1, so no line break byte can hide in them: they need no set.
const DoubleByteSet DoubleByteSets[] = {
    {"GBK", {{0x81, 0xFE}}},
    {"CP936", {{0x81, 0xFE}}},
    {"GB18030", {{0x81, 0xFE}}},
    {"GB2312", {{0xA1, 0xFE}}},
    {"EUC-CN", {{0xA1, 0xFE}}},
    {"BIG5", {{0x81, 0xFE}}},
    {"BIG5-HKSCS", {{0x81, 0xFE}}},
    {"CP950", {{0x81, 0xFE}}},
    {"EUC-KR", {{0xA1, 0xFE}}},
    {"CP949", {{0x81, 0xFE}}},
    {"UHC", {{0x81, 0xFE}}},
    {"JOHAB", {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},
    {"SHIFT_JIS", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"SJIS", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"WINDOWS-31J", {{0x81, 0x9F}, {0xE0, 0xFC}}},
};

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Without lead bytes every CR and LF is a break, and the breaks that grow are
// the CRs without an LF behind them and the LFs without a CR before them.
qsizetype LoneBreakAt(const char* begin, const char* end, const char* p) {
    return (*p == LF && (p == begin || p[-1] != CR)) + (*p == CR && (p + 1 == end || p[1] != LF));
}

// The lone breaks at the positions [from, to) of the text [begin, end).
#if defined(__SSE2__)
// Sixteen bytes at a time, each compared with its neighbours.
qsizetype LoneBreaks(const char* begin, const char* end, const char* from, const char* to) {
    const __m128i cr = _mm_set1_epi8(CR);
    const __m128i lf = _mm_set1_epi8(LF);
    qsizetype lone = 0;
    const char* p = from;
    if (p == begin && p < to)
        lone += LoneBreakAt(begin, end, p++);
    for (; to - p >= 16 && end - p >= 17; p += 16) {
        const auto load = [](const char* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        const __m128i previous = load(p - 1), current = load(p), next = load(p + 1);
        const __m128i loneLf =
            _mm_andnot_si128(_mm_cmpeq_epi8(previous, cr), _mm_cmpeq_epi8(current, lf));
        const __m128i loneCr =
            _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(current, cr));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(loneLf, loneCr)))
            lone += __builtin_popcount(unsigned(mask));
    }
    for (; p < to; ++p)
        lone += LoneBreakAt(begin, end, p);
    return lone;
}
#else
qsizetype LoneBreaks(const char* begin, const char* end, const char* from, const char* to) {
    qsizetype lone = 0;
    for (const char* p = from; p != to; ++p)
        lone += LoneBreakAt(begin, end, p);
    return lone;
}
#endif

qsizetype LoneBreaks(const char* begin, const char* end) {
    const qsizetype size = end - begin;
    const size_t parts = ParallelParts(size, CountPartBytes);
    const auto bound = [=](size_t part) {
        return begin + size * qsizetype(part) / qsizetype(parts);
    };
    std::vector<qsizetype> counts(parts);
    RunInParallel(parts, [&](size_t part) {
        counts[part] = LoneBreaks(begin, end, bound(part), bound(part + 1));
    });
    qsizetype lone = 0;
    for (const qsizetype count : counts)
        lone += count;
    return lone;
}

// Where the last `byte` stands in [begin, end), or null.
const char* FindLast(const char* begin, const char* end, char byte) {
    return static_cast<const char*>(::memrchr(begin, byte, static_cast<size_t>(end - begin)));
}

// Rewrites the text in place, from its end to its start, into the `length`
// bytes it now has room for: the output behind the reading point is never
// shorter than the input behind it, so no unread byte is overwritten. Runs
// between breaks move whole.
void RewriteWithoutLeads(char* begin, qsizetype textLength, qsizetype length) {
    const char* in = begin + textLength;
    char* out = begin + length;
    const char* lastCr = FindLast(begin, in, CR);
    const char* lastLf = FindLast(begin, in, LF);
    for (;;) {
        const char* brk = std::max(lastCr, lastLf, std::less<>());
        const char* runStart = brk ? brk + 1 : begin;
        out -= in - runStart;
        std::memmove(out, runStart, static_cast<size_t>(in - runStart));
        if (!brk)
            return;
        // An LF takes the CR before it along; a CR reached here has no LF
        // behind it, or that LF would have been reached first.
        in = (*brk == LF && brk != begin && brk[-1] == CR) ? brk - 1 : brk;
        *--out = LF;
        *--out = CR;
        if (lastCr && lastCr >= in)
            lastCr = FindLast(begin, in, CR);
        if (lastLf && lastLf >= in)
            lastLf = FindLast(begin, in, LF);
    }
}

// A lead byte takes the byte after it along, unless it is the last byte or
// a NUL follows.
bool StartsDoubleByte(const char* p, const char* end, const LeadBytes& leads) {
    return leads[static_cast<unsigned char>(*p)] && p + 1 != end && p[1] != '\0';
}

qsizetype WalkLength(const char* p, const char* end, const LeadBytes& leads) {
    qsizetype length = 0;
    while (p != end) {
        if (*p == CR) {
            p += (p + 1 != end && p[1] == LF) ? 2 : 1;
            length += 2;
        } else if (*p == LF) {
            ++p;
            length += 2;
        } else {
            const int step = StartsDoubleByte(p, end, leads) ? 2 : 1;
            p += step;
            length += step;
        }
    }
    return length;
}

void WriteWithLeads(const char* p, const char* end, char* out, const LeadBytes& leads) {
    while (p != end) {
        if (*p == CR || *p == LF) {
            p += (*p == CR && p + 1 != end && p[1] == LF) ? 2 : 1;
            *out++ = CR;
            *out++ = LF;
        } else if (StartsDoubleByte(p, end, leads)) {
            *out++ = *p++;
            *out++ = *p++;
        } else {
            *out++ = *p++;
        }
    }
}
} // namespace

LeadBytes LeadBytesOfCodeset(std::string_view codeset) {
    LeadBytes leads;
    const std::string name = UpperCase(codeset);
    for (const DoubleByteSet& set : DoubleByteSets) {
        if (set.name != name)
            continue;
        for (const ByteRange& range : set.leads)
            for (int byte = range.first; byte <= range.last; ++byte)
                leads.set(static_cast<size_t>(byte));
    }
    return leads;
}

const LeadBytes& LocaleLeadBytes() {
    static const LeadBytes leads =
        MB_CUR_MAX > 1 ? LeadBytesOfCodeset(nl_langinfo(CODESET)) : LeadBytes();
    return leads;
}

qsizetype NormalizedLength(QByteArrayView text, const LeadBytes& leads) {
    if (text.isEmpty())
        return 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (leads.none())
        return text.size() + LoneBreaks(begin, end);
    return WalkLength(begin, end, leads);
}

void NormalizeLineBreaks(QByteArray& text, qsizetype length, const LeadBytes& leads) {
    if (length == text.size())
        return;
    if (leads.none()) {
        const qsizetype textLength = text.size();
        ResizeBuffer(text, length);
        RewriteWithoutLeads(text.data(), textLength, length);
        return;
    }
    // Which byte is a lead byte is known only reading forwards.
    QByteArray result = NewBuffer(length);
    WriteWithLeads(text.constData(), text.constData() + text.size(), result.data(), leads);
    text = std::move(result);
}
