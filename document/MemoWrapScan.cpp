#include "document/MemoWrapScan.h"

#include "document/DisplayCharset.h"
#include "document/MemoAdvances.h"

#include <QChar>
#include <array>

namespace {

enum class Kind : quint8 { Other, Space, Letter, Mark, Exclaim, None };

constexpr std::array<Kind, 128> AsciiKinds = [] {
    std::array<Kind, 128> kinds{};
    kinds.fill(Kind::Other);
    for (char c = 'a'; c <= 'z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'a' + 'A')] = Kind::Letter;
    for (char c : {'.', ',', ';', ':', '\'', '"'})
        kinds[size_t(c)] = Kind::Mark;
    kinds[size_t('!')] = kinds[size_t('?')] = Kind::Exclaim;
    kinds[size_t(' ')] = Kind::Space;
    return kinds;
}();

// Latin letters beyond ASCII, each one character on its own.
constexpr char32_t LatinEnd = 0x250;

Kind KindOf(char32_t code) {
    if (code < 128)
        return AsciiKinds[code];
    if (code >= 0xC0 && code < LatinEnd && QChar::isLetter(code))
        return Kind::Letter;
    return Kind::Other;
}

constexpr int MaxCharacterBytes = 4;

} // namespace

MemoWrapScan ScanRow(QByteArrayView bytes, qsizetype start, bool endsLine, qint64 width,
                     MemoAdvances& advances) {
    using Outcome = MemoWrapScan::Outcome;
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    // The row is measured in units, the pieces between break opportunities
    // (or single characters once wrapping anywhere); a unit that does not fit
    // goes to the next row unless it is the row's first.
    bool anywhere = false;
    qint64 x = 0;        // the glyphs before i, each with its kerning
    qint64 spaces = 0;   // the run of spaces before i
    bool placed = false; // a unit fitted on the row
    qsizetype unitStart = start;
    char32_t previous = 0;
    Kind previousKind = Kind::None;
    for (qsizetype i = start;;) {
        char32_t code = 0;
        int length = 1;
        Kind kind = Kind::None;
        if (i < size) {
            if (data[i] < 0x80) {
                code = data[i];
                kind = AsciiKinds[code];
            } else {
                const DisplayCharset::Step step = DisplayCharset::Decode(bytes, i);
                if (!step.valid && !endsLine && size - i < MaxCharacterBytes)
                    return {Outcome::NeedsMore, i};
                code = step.code;
                length = step.length;
                kind = step.valid ? KindOf(code) : Kind::Other;
            }
            if (kind == Kind::Other)
                return {Outcome::NeedsLayout, i};
            if (previousKind != Kind::None)
                x += advances.Kerning(previous, code);
        } else if (!endsLine) {
            return {Outcome::NeedsMore, i};
        }
        const bool inUnit = previousKind != Kind::None && previousKind != Kind::Space;
        const bool unitEnds = inUnit && (kind == Kind::Space || kind == Kind::None || anywhere ||
                                         (previousKind == Kind::Exclaim && kind == Kind::Letter));
        const bool overflows = unitEnds ? x + advances.Overhang(previous) > width
                                        : inUnit && x > width; // it only grows from here
        if (overflows && placed)
            return {Outcome::Row, unitStart};
        if (overflows && !anywhere) {
            anywhere = true;
            i = start;
            x = spaces = 0;
            previousKind = Kind::None;
            continue;
        }
        if (unitEnds)
            placed = true;
        if (kind == Kind::None)
            return {Outcome::LineEnd, size};
        const int advance = advances.Advance(code);
        if (kind == Kind::Space) {
            spaces += advance;
            // Spaces wider than the row end it in a way left to the layout.
            if (spaces > width)
                return {Outcome::NeedsLayout, i};
        } else {
            spaces = 0;
            if (!inUnit || unitEnds)
                unitStart = i;
        }
        x += advance;
        previous = code;
        previousKind = kind;
        i += length;
    }
}
