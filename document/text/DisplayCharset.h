#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The locale's character set, UTF-8 on every current desktop (Qt assumes the
// same for local 8-bit text on Unix). Only what is drawn and what crosses
// the clipboard is decoded; the document itself stays bytes.
namespace DisplayCharset {

// The most bytes one character takes.
constexpr int LongestCharacter = 4;

// One step of decoding: a character and the bytes it took, or a single byte
// that does not decode (valid false).
struct Step {
    char32_t code = 0;
    int length = 1;
    bool valid = false;
};

// Decodes the character that starts at bytes[pos], for 0 <= pos < bytes.size().
Step Decode(QByteArrayView bytes, qsizetype pos);
// Whether the byte can begin a character (it is no continuation byte).
bool CanStart(char byte);

// The bytes as clipboard text: CR LF becomes a line feed, bytes that do not
// decode become U+FFFD.
QString ToClipboardText(QByteArrayView bytes);
// Text that comes in from outside (typed keys, input method, clipboard) as
// document bytes: up to the first NUL, every CR LF, CR and LF made CR LF,
// an unpaired surrogate U+FFFD. Made in one buffer of exactly its length.
QByteArray EncodeForDocument(QStringView text);
// UTF-8 text from outside as document bytes the same way, its bytes kept as
// they come; without a NUL or a lone CR or LF the bytes themselves.
QByteArray Utf8ForDocument(QByteArray utf8);
// The length of either, found without making it, so that memory can be asked
// for first.
qsizetype DocumentLength(QStringView text);
qsizetype DocumentLength(QByteArrayView utf8);

} // namespace DisplayCharset
