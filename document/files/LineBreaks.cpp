#include "document/files/LineBreaks.h"

#include "document/files/FileBuffers.h"
#include "document/text/TextBlockIndexing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <string>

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
