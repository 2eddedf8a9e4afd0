#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <bitset>
#include <string_view>

// Bytes that start a two-byte character in the locale's character set. A line
// break byte right behind one is part of that character, not a break.
using LeadBytes = std::bitset<256>;

// The lead bytes of a double-byte character set named as nl_langinfo(CODESET)
// names it; empty for UTF-8, single-byte sets and anything else.
LeadBytes LeadBytesOfCodeset(std::string_view codeset);
// The lead bytes of the program's locale, worked out on first use.
const LeadBytes& LocaleLeadBytes();

// Line breaks are normalised to CR LF: CR LF, a lone CR and a lone LF each
// become CR LF, so LF CR is two breaks. NUL bytes are ordinary bytes here.
//
// The length of the normalised text; equal to text.size() exactly when the
// text needs no change. Without lead bytes it is what the scan of an index
// finds, a large text's on several threads. Raises EOutOfMemory.
qsizetype NormalizedLength(QByteArrayView text, const LeadBytes& leads);
// Normalises the text to `length` bytes, which must be
// NormalizedLength(text, leads). Without lead bytes the buffer grows to
// exactly that length and is rewritten in place, so no second copy is made;
// with them the text is written forwards into one new buffer of that length.
// Raises EOutOfMemory.
void NormalizeLineBreaks(QByteArray& text, qsizetype length, const LeadBytes& leads);
