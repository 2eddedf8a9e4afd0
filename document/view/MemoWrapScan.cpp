#include "document/view/MemoWrapScan.h"

#include "document/text/DisplayCharset.h"
#include "document/view/MemoAdvances.h"

#include <QChar>
#include <array>
#include <tuple>

namespace {

enum class Kind : quint8 {
    Other,
    Space,
    Letter,
    Digit,
    Mark, // . , ; :
    Quote,
    Exclaim, // ! ?
    Hyphen,
    Slash,
    Open,
    Close,
    None,
};

constexpr std::array<Kind, 128> AsciiKinds = [] {
    std::array<Kind, 128> kinds{};
    kinds.fill(Kind::Other);
    for (char c = 'a'; c <= 'z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'a' + 'A')] = Kind::Letter;
    // Symbols the line breaker treats as letters in every pairing.
    for (char c : {'#', '&', '*', '<', '=', '>', '@', '^', '_', '`', '~'})
        kinds[size_t(c)] = Kind::Letter;
    for (char c = '0'; c <= '9'; ++c)
        kinds[size_t(c)] = Kind::Digit;
    for (char c : {'.', ',', ';', ':'})
        kinds[size_t(c)] = Kind::Mark;
    kinds[size_t('\'')] = kinds[size_t('"')] = Kind::Quote;
    kinds[size_t('!')] = kinds[size_t('?')] = Kind::Exclaim;
    kinds[size_t('-')] = Kind::Hyphen;
    kinds[size_t('/')] = Kind::Slash;
    kinds[size_t('(')] = kinds[size_t('[')] = kinds[size_t('{')] = Kind::Open;
    kinds[size_t(')')] = kinds[size_t(']')] = Kind::Close;
    kinds[size_t(' ')] = Kind::Space;
    return kinds;
}();

bool InUnit(Kind kind) {
    return kind != Kind::Space && kind != Kind::None && kind != Kind::Other;
}

// Between two characters of a unit the layout may break or not; where that
// depends on more than the pair (a digit after a mark or a slash, as in
// numbers), the scan leaves the row to the layout.
enum class Pair { Joined, Breaks, Unknown };

constexpr Pair Between(Kind before, Kind at) {
    const bool wordLike = at == Kind::Letter || at == Kind::Open;
    switch (before) {
    case Kind::Exclaim:
        return wordLike || at == Kind::Digit ? Pair::Breaks : Pair::Joined;
    case Kind::Hyphen:
        return wordLike ? Pair::Breaks : Pair::Joined;
    case Kind::Slash:
        return wordLike ? Pair::Breaks : at == Kind::Digit ? Pair::Unknown : Pair::Joined;
    case Kind::Mark:
        return at == Kind::Open ? Pair::Breaks : at == Kind::Digit ? Pair::Unknown : Pair::Joined;
    case Kind::Close:
        return at == Kind::Open ? Pair::Breaks : Pair::Joined;
    default:
        return Pair::Joined;
    }
}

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

// Pairs the quick pass below may sum over without looking.
bool PlainPair(char32_t first, char32_t second) {
    const Kind before = AsciiKinds[first], at = AsciiKinds[second];
    return before != Kind::Other && at != Kind::Other &&
           !(InUnit(before) && InUnit(at) && Between(before, at) == Pair::Unknown);
}

bool OpensUnit(uchar before, uchar at) {
    const Kind previous = AsciiKinds[before], kind = AsciiKinds[at];
    if (previous == Kind::Space)
        return kind != Kind::Space;
    return InUnit(previous) && InUnit(kind) && Between(previous, kind) == Pair::Breaks;
}

// Where the exact scan can take over from a quick pass over plain ASCII.
struct SkimResult {
    qsizetype at = -1; // a break opportunity
    qint64 x = 0;      // the steps before it
};

// Sums the steps of plain ASCII, nothing else, until the width comes within
// reach of the row's or other text comes; then goes back to the last break
// opportunity. Every unit that ends before it fits, so the exact scan can
// start there as if it had got there itself.
SkimResult Skim(const uchar* data, qsizetype size, qsizetype start, qint64 width,
                MemoAdvances& advances) {
    using Steps = MemoAdvances::AsciiSteps;
    const Steps& table = advances.Steps(PlainPair);
    const qint64 limit = width - table.reach;
    qint64 x = 0;
    qsizetype i = start;
    for (size_t row = size_t(MemoAdvances::Ascii) * Steps::Columns; i < size; ++i) {
        const qint64 next = x + table.steps[row + data[i]];
        if (next > limit)
            break;
        x = next;
        row = size_t(data[i]) * Steps::Columns;
    }
    // x is now the steps of [start, i).
    for (; i > start + 1; --i) {
        const size_t row = size_t(data[i - 2]) * Steps::Columns;
        if (OpensUnit(data[i - 2], data[i - 1]))
            return {i - 1, x - table.steps[row + data[i - 1]]};
        x -= table.steps[row + data[i - 1]];
    }
    return {};
}

struct PlainState {
    qint64 x;
    qint64 spaces;
    bool placed;
    qsizetype unitStart;
    char32_t previous;
    Kind previousKind;
};

// Most bytes are plain ASCII, which this loop runs through while the units
// fit. It stops before anything else, and before a
// unit that does not fit, leaving each to the general steps with the state
// as it was before that byte.
qsizetype ScanPlain(const uchar* data, qsizetype size, qsizetype i, qint64 width,
                    MemoAdvances& advances, PlainState& state) {
    qint64 x = state.x, spaces = state.spaces;
    bool placed = state.placed;
    qsizetype unitStart = state.unitStart;
    char32_t previous = state.previous;
    Kind previousKind = state.previousKind;
    for (; i < size && data[i] < 0x80; ++i) {
        const char32_t code = data[i];
        const Kind kind = AsciiKinds[code];
        const bool inUnit = InUnit(previousKind);
        const qint64 kerning = previousKind == Kind::None ? 0 : advances.Kerning(previous, code);
        if (kind == Kind::Other) {
            break;
        } else if (kind == Kind::Space) {
            if (inUnit && x + kerning + advances.Overhang(previous) > width)
                break;
            if (spaces + advances.Advance(code) > width)
                break;
            placed = placed || inUnit;
            spaces += advances.Advance(code);
        } else {
            if (inUnit && (Between(previousKind, kind) != Pair::Joined || x + kerning > width))
                break;
            if (!inUnit)
                unitStart = i;
            spaces = 0;
        }
        x += kerning + advances.Advance(code);
        previous = code;
        previousKind = kind;
    }
    state = {x, spaces, placed, unitStart, previous, previousKind};
    return i;
}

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
    qsizetype i = start;
    if (const SkimResult skim = Skim(data, size, start, width, advances); skim.at > start) {
        i = unitStart = skim.at;
        x = skim.x;
        previous = data[i - 1];
        previousKind = AsciiKinds[previous];
        // A unit ended before the opportunity unless only spaces lead to it.
        for (qsizetype k = start; k < i && !placed; ++k)
            placed = data[k] != ' ';
    }
    for (;;) {
        if (!anywhere) {
            PlainState state{x, spaces, placed, unitStart, previous, previousKind};
            i = ScanPlain(data, size, i, width, advances, state);
            std::tie(x, spaces, placed, unitStart, previous, previousKind) =
                std::tie(state.x, state.spaces, state.placed, state.unitStart, state.previous,
                         state.previousKind);
        }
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
        const bool inUnit = InUnit(previousKind);
        const Pair pair = inUnit && InUnit(kind) ? Between(previousKind, kind) : Pair::Joined;
        if (pair == Pair::Unknown)
            return {Outcome::NeedsLayout, i};
        const bool unitEnds = inUnit && (kind == Kind::Space || kind == Kind::None || anywhere ||
                                         pair == Pair::Breaks);
        const bool overflows = unitEnds ? x + advances.Overhang(previous) > width
                                        : inUnit && x > width; // it only grows from here
        if (overflows && placed)
            return {Outcome::Row, unitStart};
        if (overflows && !anywhere) {
            anywhere = true;
            i = start;
            x = spaces = 0;
            placed = false;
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
