// Line-break normalisation against a plain byte-by-byte walk.
//
// Input: one byte choosing the lead-byte set, then the text.

#include "document/files/LineBreaks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The rules walked one byte at a time: CR LF, a lone CR and a lone LF each
// become CR LF; a lead byte takes the next byte along unless that is the
// end or a NUL.
std::string Reference(const std::string& in, const LeadBytes& leads) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else if (leads[static_cast<unsigned char>(c)] && i + 1 < in.size() && in[i + 1] != '\0') {
            out += c;
            out += in[++i];
        } else {
            out += c;
        }
    }
    return out;
}

LeadBytes ChooseLeads(uint8_t choice) {
    static const char* const Codesets[] = {"UTF-8", "SHIFT_JIS", "GBK", "BIG5", "EUC-KR", "JOHAB"};
    constexpr unsigned Named = sizeof Codesets / sizeof Codesets[0];
    if (choice < Named)
        return LeadBytesOfCodeset(Codesets[choice]);
    // Any other choice: a set that also holds CR, LF and NUL, which the
    // rules must still treat as breaks and ordinary bytes first.
    LeadBytes leads;
    for (unsigned byte = 0; byte < 256; ++byte)
        if ((byte * 7 + choice) % 5 == 0)
            leads.set(byte);
    return leads;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "line breaks: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const LeadBytes leads = ChooseLeads(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string expected = Reference(text, leads);

    const QByteArrayView view(text.data(), qsizetype(text.size()));
    const qsizetype length = NormalizedLength(view, leads);
    if (length != qsizetype(expected.size()))
        Fail("counted length differs");
    if ((length == view.size()) != (expected == text))
        Fail("an unchanged length does not mean an unchanged text");
    QByteArray normalized(text.data(), qsizetype(text.size()));
    NormalizeLineBreaks(normalized, length, leads);
    if (normalized.size() != length ||
        QByteArrayView(normalized) != QByteArrayView(expected.data(), length))
        Fail("normalised bytes differ");
    return 0;
}
