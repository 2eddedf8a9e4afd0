#include "document/LineBreaks.h"

#include "document/FileBuffers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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

// Where the next `byte` stands in [from, end), or end.
const char* Find(const char* from, const char* end, char byte) {
    const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
}

// Without lead bytes every CR and LF is a break: count the CRs without an LF
// behind them and the LFs without a CR before them.
qsizetype LoneBreaks(const char* begin, const char* end) {
    qsizetype lone = 0;
    for (const char* cr = Find(begin, end, CR); cr != end; cr = Find(cr + 1, end, CR))
        lone += (cr + 1 == end || cr[1] != LF);
    for (const char* lf = Find(begin, end, LF); lf != end; lf = Find(lf + 1, end, LF))
        lone += (lf == begin || lf[-1] != CR);
    return lone;
}

// Copies the runs between breaks whole, writing CR LF for each break.
void WriteWithoutLeads(const char* in, const char* end, char* out) {
    const char* nextCr = Find(in, end, CR);
    const char* nextLf = Find(in, end, LF);
    for (;;) {
        const char* brk = std::min(nextCr, nextLf);
        std::memcpy(out, in, static_cast<size_t>(brk - in));
        out += brk - in;
        if (brk == end)
            return;
        *out++ = CR;
        *out++ = LF;
        in = brk + 1;
        if (*brk == CR && in != end && *in == LF)
            ++in;
        if (nextCr < in)
            nextCr = Find(in, end, CR);
        if (nextLf < in)
            nextLf = Find(in, end, LF);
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

QByteArray NormalizeLineBreaks(QByteArrayView text, qsizetype length, const LeadBytes& leads) {
    QByteArray result = NewBuffer(length);
    if (text.isEmpty())
        return result;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (leads.none())
        WriteWithoutLeads(begin, end, result.data());
    else
        WriteWithLeads(begin, end, result.data(), leads);
    return result;
}
