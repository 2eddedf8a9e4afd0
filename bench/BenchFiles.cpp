#include "BenchFiles.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LineLength = 80;
constexpr qsizetype BlockBytes = 1 << 20;

using Random = std::mt19937;

int Between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

void Append(QByteArray& text, char32_t c) {
    text += QString::fromUcs4(&c, 1).toUtf8();
}

// Words of 1 to 10 letters with single spaces, exactly length bytes.
QByteArray Words(Random& random, qsizetype length) {
    QByteArray text;
    while (text.size() < length) {
        if (!text.isEmpty()) {
            text += ' ';
        }
        for (int i = Between(random, 1, 10); i > 0; --i) {
            text += char(Between(random, 'a', 'z'));
        }
    }
    text.truncate(length);
    if (text.endsWith(' ')) {
        text.back() = 'x';
    }
    return text;
}

QByteArray LatinWord(Random& random) {
    QByteArray word;
    for (int i = Between(random, 1, 10); i > 0; --i) {
        word += char(Between(random, 'a', 'z'));
    }
    return word;
}

QByteArray JsonObject(Random& random) {
    return QByteArray("{\"a\":") + QByteArray::number(Between(random, 0, 9999)) + '.' +
           QByteArray::number(Between(random, 1, 99)) + ",\"b\":[" +
           QByteArray::number(Between(random, 0, 999)) + ',' +
           QByteArray::number(Between(random, 0, 999)) + ',' +
           QByteArray::number(Between(random, 0, 999)) + "]},";
}

// A clause of ideographs closed by a comma or a full stop.
QByteArray CjkClause(Random& random) {
    QByteArray clause;
    for (int i = Between(random, 4, 20); i > 0; --i) {
        Append(clause, char32_t(Between(random, 0x4e00, 0x9fa5)));
    }
    Append(clause, Between(random, 0, 2) == 0 ? U'\u3002' : U'\uff0c');
    return clause;
}

// Letters of the Arabic block, now and then with a vowel mark.
QByteArray ArabicWord(Random& random) {
    QByteArray word;
    for (int i = Between(random, 2, 8); i > 0; --i) {
        const int letter = Between(random, 0, 35);
        Append(word, char32_t(letter < 26 ? 0x0621 + letter : 0x0641 + letter - 26));
        if (Between(random, 0, 4) == 0) {
            Append(word, char32_t(Between(random, 0x064b, 0x0652)));
        }
    }
    return word;
}

// Syllables: a consonant, maybe a conjunct through the virama, maybe a
// vowel sign, maybe an anusvara.
QByteArray DevanagariWord(Random& random) {
    QByteArray word;
    for (int i = Between(random, 1, 4); i > 0; --i) {
        Append(word, char32_t(Between(random, 0x0915, 0x0939)));
        if (Between(random, 0, 5) == 0) {
            Append(word, U'\u094d');
            Append(word, char32_t(Between(random, 0x0915, 0x0939)));
        }
        if (Between(random, 0, 1) == 0) {
            Append(word, char32_t(Between(random, 0x093e, 0x094c)));
        }
        if (Between(random, 0, 7) == 0) {
            Append(word, U'\u0902');
        }
    }
    return word;
}

QByteArray MixedWord(Random& random) {
    QByteArray word;
    switch (Between(random, 0, 9)) {
    case 0:
        for (int i = Between(random, 2, 8); i > 0; --i) {
            Append(word, char32_t(Between(random, 0x03b1, 0x03c9)));
        }
        return word;
    case 1:
        for (int i = Between(random, 2, 6); i > 0; --i) {
            Append(word, char32_t(Between(random, 0x05d0, 0x05ea)));
        }
        return word;
    case 2:
        return ArabicWord(random);
    case 3:
        return DevanagariWord(random);
    case 4:
        for (int i = Between(random, 1, 6); i > 0; --i) {
            Append(word, char32_t(Between(random, 0x4e00, 0x9fa5)));
        }
        return word;
    case 5:
        Append(word, char32_t(Between(random, 0x1f600, 0x1f64f)));
        return word;
    case 6:
        // Letters with a combining acute or diaeresis.
        for (int i = Between(random, 1, 6); i > 0; --i) {
            word += char(Between(random, 'a', 'z'));
            Append(word, Between(random, 0, 1) == 0 ? U'\u0301' : U'\u0308');
        }
        return word;
    case 7:
        return QByteArray::number(Between(random, 0, 99999)) + '.' +
               QByteArray::number(Between(random, 0, 99)) + ',';
    default:
        return LatinWord(random);
    }
}

// At least BlockBytes of words of one kind, each followed by separator.
std::vector<QByteArray> Vocabulary(Random& random, const std::function<QByteArray(Random&)>& word,
                                   const QByteArray& separator) {
    std::vector<QByteArray> words;
    for (qsizetype size = 0; size < BlockBytes; size += words.back().size()) {
        words.push_back(word(random) + separator);
    }
    return words;
}

// The words of a long line in the shape, and whether the line goes on with
// them in a new order each time (as text does, with the words it has); none
// for the other shapes.
struct LineWords {
    std::vector<QByteArray> words;
    bool reordered = false;
};

LineWords WordsOf(FileShape shape) {
    Random random(1);
    switch (shape) {
    case FileShape::ShortLines:
        return {Vocabulary(
                    random,
                    [](Random& r) {
                        QByteArray line;
                        for (int i = Between(r, 1, 3); i > 0; --i) {
                            line += char(Between(r, 'a', 'z'));
                        }
                        return line;
                    },
                    "\n"),
                false};
    case FileShape::JsonLine:
        return {Vocabulary(random, JsonObject, {}), true};
    case FileShape::CjkLine:
        return {Vocabulary(random, CjkClause, {}), true};
    case FileShape::ArabicLine:
        return {Vocabulary(random, ArabicWord, " "), true};
    case FileShape::DevanagariLine:
        return {Vocabulary(random, DevanagariWord, " "), true};
    case FileShape::MixedLine:
        return {Vocabulary(random, MixedWord, " "), true};
    case FileShape::OneLine:
    case FileShape::CrLfLines:
    case FileShape::LfLines:
        break;
    }
    return {};
}

QByteArray Joined(const std::vector<QByteArray>& words) {
    QByteArray text;
    for (const QByteArray& word : words) {
        text += word;
    }
    return text;
}

// One megabyte or so of whole lines (or words) of a shape that has no
// words of its own, repeated to fill the file.
QByteArray Block(FileShape shape) {
    Random random(1);
    if (shape == FileShape::OneLine) {
        return Words(random, BlockBytes) + ' ';
    }
    const QByteArray lineEnd = shape == FileShape::CrLfLines ? "\r\n" : "\n";
    QByteArray block;
    while (block.size() < BlockBytes) {
        block += Words(random, LineLength) + lineEnd;
    }
    return block;
}

bool HasLineBreaks(FileShape shape) {
    return shape == FileShape::CrLfLines || shape == FileShape::LfLines ||
           shape == FileShape::ShortLines;
}

// The length of the longest start of the block, at most limit bytes, that
// ends after a whole line (or a whole character, for a single line).
qint64 WholePart(const QByteArray& block, qint64 limit, FileShape shape) {
    if (limit >= block.size()) {
        return block.size();
    }
    if (HasLineBreaks(shape)) {
        return block.lastIndexOf('\n', limit - 1) + 1;
    }
    while (limit > 0 && (uchar(block[limit]) & 0xc0) == 0x80) {
        --limit;
    }
    return limit;
}

} // namespace

bool WriteBenchFile(const QString& path, qint64 size, FileShape shape) {
    LineWords words = WordsOf(shape);
    QByteArray block = words.words.empty() ? Block(shape) : Joined(words.words);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    // Threads that wrap parts of a line meet the same words at once only
    // where the text repeats itself word for word.
    Random order(2);
    for (qint64 written = 0; written < size;) {
        if (written > 0 && words.reordered) {
            std::shuffle(words.words.begin(), words.words.end(), order);
            block = Joined(words.words);
        }
        const qint64 part = WholePart(block, size - written, shape);
        if (part == 0) {
            break;
        }
        if (std::fwrite(block.constData(), 1, size_t(part), file.get()) != size_t(part)) {
            return false;
        }
        written += part;
    }
    // On disk before anything is timed, so that its write-back does not
    // compete with the saves.
    return std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
}
