#include "document/text/DisplayCharset.h"

#include "document/text/CrLf.h"

namespace DisplayCharset {
namespace {

// Bytes below it are ASCII characters, each one byte long.
constexpr uchar AsciiEnd = 0x80;

bool IsContinuation(uchar byte) {
    return (byte & 0xC0) == 0x80;
}

// The range that the second byte of a sequence must fall in; it excludes
// overlong forms, surrogates and code points beyond U+10FFFF.
bool SecondByteFits(uchar lead, uchar second) {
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
        return {};
    }
    if (left < length || !SecondByteFits(lead, p[1]))
        return {};
    for (int i = 1; i < length; ++i) {
        if (!IsContinuation(p[i]))
            return {};
        code = (code << 6) | (p[i] & 0x3F);
    }
    return {code, length, true};
}

QString ToClipboardText(QByteArrayView bytes) {
    QString text;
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
        const Step step = Decode(bytes, pos);
        if (step.valid)
            text += QChar::fromUcs4(step.code);
        else
            text += QChar(QChar::ReplacementCharacter);
        pos += step.length;
    }
    return text;
}

QByteArray EncodeForDocument(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    const QByteArray utf8 = (nul < 0 ? text : text.left(nul)).toUtf8();
    QByteArray bytes;
    // Room for the CRs that lone LFs gain, one in sixteen bytes; more grows it.
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            bytes += CrLf::Bytes;
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

} // namespace DisplayCharset
