#pragma once

#include <QString>
#include <QtGlobal>

// The generated input of the suite: plain ASCII words, so that wrapping has
// places to break.
enum class FileShape {
    CrLfLines, // 80-character lines ending in CR LF
    LfLines,   // 80-character lines ending in LF
    OneLine,   // no line break at all
};

// Writes about size bytes of that shape to path; false on a write failure.
bool WriteBenchFile(const QString& path, qint64 size, FileShape shape);
