#pragma once

#include <QString>
#include <QtGlobal>

// The generated input of the suite. Every shape is UTF-8 with places to break
// a wrapped row; the single lines hold no line break at all.
enum class FileShape {
    CrLfLines,      // 80-character lines of ASCII words ending in CR LF
    LfLines,        // 80-character lines of ASCII words ending in LF
    OneLine,        // ASCII words
    ShortLines,     // lines of 1 to 3 letters ending in LF
    JsonLine,       // minified JSON objects with varying numbers
    CjkLine,        // CJK ideographs with ideographic punctuation, no spaces
    ArabicLine,     // Arabic words, some with vowel marks
    DevanagariLine, // Devanagari words of syllables with conjuncts and vowel signs
    MixedLine,      // Latin, Greek, Hebrew, Arabic, Devanagari, CJK, emoji, combining marks
};

// Writes about size bytes of that shape to path, whole lines and whole
// characters only; false on a write failure.
bool WriteBenchFile(const QString& path, qint64 size, FileShape shape);
