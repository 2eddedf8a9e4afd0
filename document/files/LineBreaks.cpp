#include "document/files/LineBreaks.h"

#include "document/files/FileBuffers.h"
#include "document/text/Parallel.h"
#include "document/text/TextBlockIndexing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <string>
#include <vector>

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';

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

// Where the last `byte` stands in [begin, end), or null.
const char* FindLast(const char* begin, const char* end, char byte) {
    return static_cast<const char*>(::memrchr(begin, byte, static_cast<size_t>(end - begin)));
}

// A stretch of the text that one thread rewrites: its input [from, to), the
// end of its output, and the bytes beside it as they were before anything
// was written.
struct Part {
    qsizetype from;
    qsizetype to;
    qsizetype outStart;
    qsizetype outEnd;
    bool crBefore;
    bool lfAfter;
};

// The last CR or LF in [first, in), or null. Short lines are looked at byte
// by byte; the searches of longer ones are kept in lastCr and lastLf, valid
// while they lie before `in`.
const char* LastBreak(const char* first, const char* in, const char*& lastCr, const char*& lastLf) {
    constexpr qsizetype Near = 16;
    for (const char* p = in; p > first && in - p < Near;)
        if (*--p == CR || *p == LF)
            return p;
    const char* near = in - std::min<qsizetype>(Near, in - first);
    if (lastCr && lastCr >= near)
        lastCr = FindLast(first, near, CR);
    if (lastLf && lastLf >= near)
        lastLf = FindLast(first, near, LF);
    return std::max(lastCr, lastLf, std::less<>());
}

// Rewrites the part in place, from its end to its start: the output behind
// the reading point is never shorter than the input behind it, so no unread
// byte is overwritten. Runs between breaks move whole. A pair cut by the
// edge of a part gives each side its own byte.
void RewritePart(char* begin, const Part& part) {
    const char* const first = begin + part.from;
    const char* const last = begin + part.to - 1;
    const char* in = begin + part.to;
    char* out = begin + part.outEnd;
    const char* lastCr = FindLast(first, in, CR);
    const char* lastLf = FindLast(first, in, LF);
    // Where output and input meet, everything before stays where it is.
    while (out != in) {
        const char* brk = LastBreak(first, in, lastCr, lastLf);
        const char* runStart = brk ? brk + 1 : first;
        out -= in - runStart;
        std::memmove(out, runStart, static_cast<size_t>(in - runStart));
        if (!brk)
            return;
        in = brk;
        if (*brk == LF && brk != first && brk[-1] == CR) {
            // An LF takes the CR before it along.
            in = brk - 1;
            *--out = LF;
            *--out = CR;
        } else if (*brk == LF && brk == first && part.crBefore) {
            *--out = LF;
        } else if (*brk == CR && brk == last && part.lfAfter) {
            *--out = CR;
        } else {
            *--out = LF;
            *--out = CR;
        }
    }
}

constexpr qsizetype PartBytes = 1024 * 1024;

// The parts of a text of textLength bytes, each with the lone breaks before
// it counted, on several threads.
std::vector<Part> CutIntoParts(const char* text, qsizetype textLength) {
    const qsizetype count = (textLength + PartBytes - 1) / PartBytes;
    std::vector<Part> parts(static_cast<size_t>(count));
    std::vector<qsizetype> lone(static_cast<size_t>(count));
    const auto edges = [=](qsizetype at) { return std::min(textLength, at * PartBytes); };
    const size_t threads = ParallelParts(textLength, PartBytes);
    RunInParallel(threads, [&](size_t thread) {
        for (qsizetype at = PartBound(count, thread, threads);
             at < PartBound(count, thread + 1, threads); ++at) {
            const qsizetype from = edges(at);
            const qsizetype to = edges(at + 1);
            const bool crBefore = from > 0 && text[from - 1] == CR;
            const bool lfAfter = to < textLength && text[to] == LF;
            const QByteArrayView bytes(text + from, to - from);
            // The scan counts an edge's half of a cut pair as lone.
            lone[size_t(at)] = ScanText(bytes).loneBreaks - (crBefore && text[from] == LF) -
                               (lfAfter && text[to - 1] == CR);
            parts[size_t(at)] = {from, to, 0, 0, crBefore, lfAfter};
        }
    });
    qsizetype grown = 0;
    for (size_t at = 0; at < parts.size(); ++at) {
        parts[at].outStart = parts[at].from + grown;
        grown += lone[at];
        parts[at].outEnd = parts[at].to + grown;
    }
    return parts;
}

// Below one lone break in this many bytes a round holds a single part, so
// the text is rewritten in one go.
constexpr qsizetype SparseBreaks = 16;

// From the end, a round at a time: the parts whose output all lies behind
// the input still to be read are rewritten together, each on a thread;
// where there are none, the last part alone.
void RewriteWithoutLeads(char* begin, qsizetype textLength, qsizetype length) {
    if ((length - textLength) * SparseBreaks < textLength || textLength <= PartBytes) {
        RewritePart(begin, {0, textLength, 0, length, false, false});
        return;
    }
    const std::vector<Part> parts = CutIntoParts(begin, textLength);
    size_t end = parts.size();
    while (end > 0 && parts[end - 1].outEnd != parts[end - 1].to) {
        const qsizetype unread = parts[end - 1].to;
        size_t first = end;
        while (first > 0 && parts[first - 1].outStart >= unread)
            --first;
        if (first == end) {
            RewritePart(begin, parts[--end]);
            continue;
        }
        const size_t count = end - first;
        const size_t threads =
            std::min(count, ParallelParts(qsizetype(count) * PartBytes, PartBytes));
        RunInParallel(threads, [&](size_t thread) {
            for (size_t at = first + count * thread / threads;
                 at < first + count * (thread + 1) / threads; ++at)
                RewritePart(begin, parts[at]);
        });
        end = first;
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
    // Without lead bytes every CR and LF is a break, and the breaks that grow
    // are the ones the scan of an index counts as lone.
    if (leads.none())
        return text.size() + ScanText(text).loneBreaks;
    return WalkLength(text.data(), text.data() + text.size(), leads);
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
