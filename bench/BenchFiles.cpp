#include "BenchFiles.h"

#include <QFile>
#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

constexpr int LineLength = 80;

// Words of 1 to 10 letters with single spaces, exactly length bytes.
QByteArray Words(std::mt19937& random, qsizetype length) {
    QByteArray text;
    std::uniform_int_distribution<int> wordLength(1, 10), letter('a', 'z');
    while (text.size() < length) {
        if (!text.isEmpty()) {
            text += ' ';
        }
        for (int i = wordLength(random); i > 0; --i) {
            text += char(letter(random));
        }
    }
    text.truncate(length);
    if (text.endsWith(' ')) {
        text.back() = 'x';
    }
    return text;
}

// One megabyte or so of whole lines (or words) of the shape, repeated to fill
// the file.
QByteArray Block(FileShape shape) {
    std::mt19937 random(1);
    if (shape == FileShape::OneLine) {
        return Words(random, 1 << 20) + ' ';
    }
    const QByteArray lineEnd = shape == FileShape::CrLfLines ? "\r\n" : "\n";
    QByteArray block;
    while (block.size() < (1 << 20)) {
        block += Words(random, LineLength) + lineEnd;
    }
    return block;
}

} // namespace

bool WriteBenchFile(const QString& path, qint64 size, FileShape shape) {
    const QByteArray block = Block(shape);
    // Whole lines only: the block is made of them.
    const qint64 unit = shape == FileShape::CrLfLines ? LineLength + 2
                        : shape == FileShape::LfLines ? LineLength + 1
                                                      : 1;
    size -= size % unit;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    for (qint64 written = 0; written < size;) {
        const qint64 part = std::min<qint64>(block.size(), size - written);
        if (std::fwrite(block.constData(), 1, size_t(part), file.get()) != size_t(part)) {
            return false;
        }
        written += part;
    }
    // On disk before anything is timed, so that its write-back does not
    // compete with the saves.
    return std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
}
