/*
 * Converts between the document's bytes and UTF-16 text. On the way out, ToClipboardText walks the
 * bytes with Decode and puts a replacement character for each byte that does not decode. On the
 * way in, text is cut at its first NUL and its line breaks become CR LF. The incoming length is
 * computed first and the buffer is then filled without further checks, so DocumentLength and the
 * code that writes must count each character and break alike.
 */
#include "document/text/DisplayCharset.h"

#include "document/text/CrLf.h"

namespace DisplayCharset {
namespace {

// Bytes below it are ASCII characters, each one byte long.
constexpr uchar AsciiEnd = 0x80;

// Continuation bytes have the form 10xxxxxx; the mask keeps the top two bits.
bool IsContinuation(uchar byte) {
    return (byte & 0xC0) == 0x80;
}

// The range that the second byte of a sequence must fall in; it excludes
// overlong forms, surrogates and code points beyond U+10FFFF.
bool SecondByteFits(uchar lead, uchar second) {
    // The bounds sit at the edges of the valid ranges: E0 A0 begins at U+0800, ED 9F ends at
    // U+D7FF, F0 90 begins at U+10000 and F4 8F ends at U+10FFFF.
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return IsContinuation(second);
    }
}

} // namespace

bool CanStart(char byte) {
    return !IsContinuation(uchar(byte));
}

Step Decode(QByteArrayView bytes, qsizetype pos) {
    Q_ASSERT(pos >= 0 && pos < bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data()) + pos;
    const qsizetype left = bytes.size() - pos;
    const uchar lead = p[0];
    if (lead < AsciiEnd)
        return {lead, 1, true};
    int length = 0;
    char32_t code = 0;
    // C0 and C1 could only begin overlong forms of ASCII, and leads from F5 on would exceed
    // U+10FFFF, so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        // The default Step is invalid with length 1, so a caller moves on by one byte and tries
        // again there.
        return {};
    }
    // The length is tested first: a sequence cut off by the end must not have p[1] read.
    if (left < length || !SecondByteFits(lead, p[1]))
        return {};
    for (int i = 1; i < length; ++i) {
        if (!IsContinuation(p[i]))
            return {};
        // Each byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        code = (code << 6) | (p[i] & 0x3F);
    }
    return {code, length, true};
}

QString ToClipboardText(QByteArrayView bytes) {
    QString text;
    // Enough for the whole result, since no character takes more UTF-16 units than it has bytes.
    text.reserve(bytes.size());
    for (qsizetype pos = 0; pos < bytes.size();) {
        // Runs of ASCII but CR go over whole: most text is such runs.
        qsizetype run = pos;
        while (run < bytes.size() && uchar(bytes[run]) < AsciiEnd && bytes[run] != '\r')
            ++run;
        if (run > pos) {
            text += QLatin1StringView(bytes.data() + pos, run - pos);
            pos = run;
            continue;
        }
        if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') {
            text += QLatin1Char('\n');
            pos += CrLf::Length;
            continue;
        }
        // A lone CR also comes here and goes over unchanged as an ASCII character.
        const Step step = Decode(bytes, pos);
        if (step.valid)
            text += QChar::fromUcs4(step.code);
        else
            text += QChar(QChar::ReplacementCharacter);
        pos += step.length;
    }
    return text;
}

namespace {

QStringView UpToNul(QStringView text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.first(nul);
}

QByteArrayView UpToNul(QByteArrayView utf8) {
    const qsizetype nul = utf8.indexOf('\0');
    return nul < 0 ? utf8 : utf8.first(nul);
}

// Walks the text's units: each line break (a CR LF pair as one) and each
// character with its code point, a surrogate pair as one, an unpaired
// surrogate as U+FFFD.
template <class Break, class Character>
void WalkUnits(QStringView text, const Break& lineBreak, const Character& character) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            // Stepping over the LF here keeps the pair from being reported as two breaks.
            if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lineBreak();
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            character(QChar::surrogateToUcs4(unit, text[++i].unicode()));
        } else if (QChar::isSurrogate(unit)) {
            character(char32_t(QChar::ReplacementCharacter));
        } else {
            character(char32_t(unit));
        }
    }
}

int Utf8Length(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

char* WriteUtf8(char32_t code, char* out) {
    const int length = Utf8Length(code);
    if (length == 1) {
        *out++ = char(code);
        return out;
    }
    static constexpr uchar Leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Filled from the last byte back, because the low six bits come off first; what remains fits
    // the lead. U+00E9 gives A9, then 3 is left and makes C3.
    for (int i = length - 1; i > 0; --i) {
        out[i] = char(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = char(Leads[length] | code);
    return out + length;
}

} // namespace

qsizetype DocumentLength(QStringView text) {
    qsizetype length = 0;
    WalkUnits(
        UpToNul(text), [&] { length += CrLf::Length; },
        [&](char32_t code) { length += Utf8Length(code); });
    return length;
}

qsizetype DocumentLength(QByteArrayView utf8) {
    utf8 = UpToNul(utf8);
    // A CR LF pair is already counted as two bytes; only a lone CR or LF adds one. "a\nb\r\n" goes
    // from 5 bytes to 6.
    qsizetype length = utf8.size();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const bool pair = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n';
        if (pair)
            ++i;
        else if (utf8[i] == '\r' || utf8[i] == '\n')
            ++length;
    }
    return length;
}

QByteArray EncodeForDocument(QStringView text) {
    // The buffer starts uninitialized, so the walk below must write exactly this many bytes.
    QByteArray bytes(DocumentLength(text), Qt::Uninitialized);
    char* out = bytes.data();
    WalkUnits(
        UpToNul(text),
        [&] {
            *out++ = CrLf::Bytes[0];
            *out++ = CrLf::Bytes[1];
        },
        [&](char32_t code) { out = WriteUtf8(code, out); });
    return bytes;
}

QByteArray Utf8ForDocument(QByteArray utf8) {
    const QByteArrayView text = UpToNul(utf8);
    const qsizetype length = DocumentLength(text);
    // Each lone CR or LF would add a byte, so an equal length means that nothing needs rewriting.
    // Truncating then drops the first NUL and what follows it.
    if (length == text.size()) {
        utf8.truncate(text.size());
        return utf8;
    }
    QByteArray bytes(length, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            *out++ = c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        *out++ = CrLf::Bytes[0];
        *out++ = CrLf::Bytes[1];
    }
    return bytes;
}

} // namespace DisplayCharset
