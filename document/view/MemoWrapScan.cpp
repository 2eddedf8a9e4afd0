#include "document/view/MemoWrapScan.h"

#include "document/text/DisplayCharset.h"
#include "document/view/MemoAdvances.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr char32_t Ascii = MemoAdvances::Ascii;

// The kinds from Letter on make up units.
enum class Kind : quint8 {
    Other,
    Space,
    None, // no character: before the row, or at the end of the line
    Letter,
    Digit,
    Mark, // . , ; :
    Quote,
    Exclaim, // ! ?
    Hyphen,
    Slash,
    Open,
    Close,
    Relation, // < = > ~: letters, but after a slash in a number
    Brace,    // }: a close that, unlike ) and ], lets letters and digits break
};

constexpr std::array<Kind, Ascii> AsciiKinds = [] {
    std::array<Kind, Ascii> kinds{};
    kinds.fill(Kind::Other);
    for (char c = 'a'; c <= 'z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'a' + 'A')] = Kind::Letter;
    // Symbols the line breaker treats as letters in every pairing.
    for (char c : {'#', '&', '*', '@', '^', '_', '`'})
        kinds[size_t(c)] = Kind::Letter;
    for (char c : {'<', '=', '>', '~'})
        kinds[size_t(c)] = Kind::Relation;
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
    kinds[size_t('}')] = Kind::Brace;
    kinds[size_t(' ')] = Kind::Space;
    return kinds;
}();

bool InUnit(Kind kind) {
    return kind >= Kind::Letter;
}

// Between two characters of a unit the layout may break or not; where that
// depends on more than the pair (a digit after a mark or a slash, as in
// numbers), it is Numeric: the layout breaks there unless a number comes
// before.
enum class Pair { Joined, Breaks, Numeric };

constexpr Pair Between(Kind before, Kind at) {
    const bool wordLike = at == Kind::Letter || at == Kind::Relation || at == Kind::Open;
    switch (before) {
    case Kind::Exclaim:
        return wordLike || at == Kind::Digit ? Pair::Breaks : Pair::Joined;
    case Kind::Hyphen:
        return wordLike ? Pair::Breaks : Pair::Joined;
    case Kind::Slash:
        if (at == Kind::Digit || at == Kind::Relation)
            return Pair::Numeric;
        return wordLike ? Pair::Breaks : Pair::Joined;
    case Kind::Mark:
        return at == Kind::Open ? Pair::Breaks : at == Kind::Digit ? Pair::Numeric : Pair::Joined;
    case Kind::Close:
        return at == Kind::Open ? Pair::Breaks : Pair::Joined;
    case Kind::Brace:
        return wordLike || at == Kind::Digit ? Pair::Breaks : Pair::Joined;
    default:
        return Pair::Joined;
    }
}

// Latin letters beyond ASCII, each one character on its own: from U+00C0 to
// the end of Latin Extended-B.
constexpr char32_t LatinStart = 0xC0;
constexpr char32_t LatinEnd = 0x250;

Kind KindOf(char32_t code) {
    if (code < Ascii)
        return AsciiKinds[code];
    if (code >= LatinStart && code < LatinEnd && QChar::isLetter(code))
        return Kind::Letter;
    return Kind::Other;
}

// How far a number is looked along for its end before the bytes are taken
// to end too soon.
constexpr qsizetype NumberReach = 1024;

// Pairs the quick pass below may sum over without looking.
bool PlainPair(char32_t first, char32_t second) {
    return AsciiKinds[first] != Kind::Other && AsciiKinds[second] != Kind::Other;
}

// The bytes a row is scanned in, and what measures them.
struct Context {
    QByteArrayView bytes;
    const uchar* data;
    qsizetype size;
    qsizetype lineOffset; // of bytes[0] in its line
    bool endsLine;
    qint64 width;
    MemoAdvances& advances;
};

constexpr int MaxCharacterBytes = 4;

// Whether a Latin letter beyond ASCII ends at bytes[end].
bool LetterEndsAt(const Context& text, qsizetype end) {
    qsizetype start = end;
    while (start > 0 && end - start < MaxCharacterBytes - 1 &&
           !DisplayCharset::CanStart(char(text.data[start])))
        --start;
    const DisplayCharset::Step step = DisplayCharset::Decode(text.bytes, start);
    return step.valid && start + step.length == end + 1 && KindOf(step.code) == Kind::Letter;
}

// The layout's line breaker keeps numbers whole, as in (1.5) or -3/4: it
// follows each character's part in a number and takes back the breaks
// inside one. A character's part, or nullopt where the scan does not know
// it.
enum class Part : quint8 { Outside, Sign, Opening, Digit, Separator, Closing };

std::optional<Part> PartOf(Kind kind) {
    switch (kind) {
    case Kind::Digit:
        return Part::Digit;
    case Kind::Mark:
    case Kind::Slash:
    case Kind::Relation:
        return Part::Separator;
    case Kind::Hyphen:
    case Kind::Open:
        return Part::Opening;
    case Kind::Close:
    case Kind::Brace:
        return Part::Closing;
    case Kind::Letter:
    case Kind::Quote:
    case Kind::Exclaim:
        return Part::Outside;
    default:
        return std::nullopt;
    }
}

// Whether a number goes on after a character in the state, and what the
// state becomes: true for one that starts or goes on.
constexpr bool Goes[6][6] = {
    // Outside Sign   Opening Digit  Separator Closing    (the character)
    {false, true, true, true, false, false},   // after none
    {false, true, true, true, false, false},   // after a sign
    {false, true, true, true, false, false},   // after an opening
    {false, false, false, true, true, true},   // after a digit
    {false, false, false, true, true, true},   // after a separator
    {false, true, false, false, false, false}, // after a closing
};

// Whether the character at i stands inside a number, where the break before
// it is taken back; nullopt when the bytes before i do not tell. The line's
// first character takes no part, and after one outside numbers there is no
// number to go on.
std::optional<bool> InNumber(const Context& text, qsizetype i) {
    qsizetype from = i;
    for (;; --from) {
        if (from == 0) {
            if (text.lineOffset != 0)
                return std::nullopt;
            from = 1;
            break;
        }
        const uchar c = text.data[from - 1];
        if (c >= Ascii) {
            if (!LetterEndsAt(text, from - 1))
                return std::nullopt;
            break;
        }
        if (AsciiKinds[c] == Kind::Space)
            continue;
        const std::optional<Part> part = PartOf(AsciiKinds[c]);
        if (!part)
            return std::nullopt;
        if (*part == Part::Outside)
            break;
    }
    Part state = Part::Outside;
    for (qsizetype j = from; j < i; ++j) {
        const Kind kind = AsciiKinds[text.data[j]];
        if (kind == Kind::Space)
            continue;
        const Part part = *PartOf(kind);
        state = Goes[size_t(state)][size_t(part)] ? part : Part::Outside;
    }
    if (state != Part::Digit && state != Part::Separator)
        return false;
    // The breaks are taken back where the number ends, unless it runs into
    // a sign ($ % + \), after which it may end without.
    for (qsizetype j = i;; ++j) {
        if (j >= text.size)
            return text.endsLine ? std::optional(true) : std::nullopt;
        const uchar c = text.data[j];
        if (c >= Ascii) {
            const DisplayCharset::Step step = DisplayCharset::Decode(text.bytes, j);
            if (step.valid && KindOf(step.code) == Kind::Letter)
                return true;
            return std::nullopt;
        }
        if (AsciiKinds[c] == Kind::Space)
            continue;
        const std::optional<Part> part = PartOf(AsciiKinds[c]);
        if (!part)
            return std::nullopt;
        if (!Goes[size_t(state)][size_t(*part)])
            return true;
        state = *part;
    }
}

// The pair's break once its context is known; nullopt when it is not.
std::optional<Pair> Resolve(Pair pair, const Context& text, qsizetype i) {
    if (pair != Pair::Numeric)
        return pair;
    const std::optional<bool> number = InNumber(text, i);
    if (!number)
        return std::nullopt;
    return *number ? Pair::Joined : Pair::Breaks;
}

// Whether a unit starts at i; a break whose context the bytes do not tell
// is taken for none.
bool OpensUnit(const Context& text, qsizetype i) {
    const Kind previous = AsciiKinds[text.data[i - 1]], kind = AsciiKinds[text.data[i]];
    if (previous == Kind::Space)
        return kind != Kind::Space;
    if (!InUnit(previous) || !InUnit(kind))
        return false;
    return Resolve(Between(previous, kind), text, i) == Pair::Breaks;
}

// Where the scan of a row stands. The row is measured in units, the pieces
// between break opportunities (or single characters once wrapping
// anywhere).
struct RowScan {
    qsizetype i = 0;     // the next character
    qint64 x = 0;        // the glyphs before i, each with its kerning
    qint64 spaces = 0;   // the run of spaces before i
    bool placed = false; // a unit fitted on the row
    qsizetype unitStart = 0;
    char32_t previous = 0;
    Kind previousKind = Kind::None;
};

struct Character {
    char32_t code = 0;
    int length = 1;
    Kind kind = Kind::None;
};

// The rules of a row, one by one.

// Where the layout may break between two characters.
Pair PairOf(Kind before, Kind at) {
    return InUnit(before) && InUnit(at) ? Between(before, at) : Pair::Joined;
}

// Whether the unit before a character ends at it.
bool UnitEnds(Kind before, Kind at, Pair pair, bool anywhere) {
    return InUnit(before) &&
           (at == Kind::Space || at == Kind::None || anywhere || pair == Pair::Breaks);
}

qint64 KerningBefore(const RowScan& row, const Character& next, MemoAdvances& advances) {
    if (row.previousKind == Kind::None || next.kind == Kind::None)
        return 0;
    return advances.Kerning(row.previous, next.code);
}

// Whether what stands before the next character is too wide: a unit that
// ends there, with its last glyph's ink, or one that goes on, which only
// grows from here.
bool Overflows(const RowScan& row, qint64 kerning, bool unitEnds, const Context& text) {
    const qint64 x = row.x + kerning;
    if (unitEnds)
        return x + text.advances.Overhang(row.previous) > text.width;
    return InUnit(row.previousKind) && x > text.width;
}

// Spaces wider than the row end it in a way left to the layout.
bool SpacesOverflow(const RowScan& row, const Character& next, int advance, qint64 width) {
    return next.kind == Kind::Space && row.spaces + advance > width;
}

void Place(RowScan& row, const Character& next, qint64 kerning, bool unitEnds, int advance) {
    if (unitEnds)
        row.placed = true;
    if (next.kind == Kind::Space) {
        row.spaces += advance;
    } else {
        row.spaces = 0;
        if (!InUnit(row.previousKind) || unitEnds)
            row.unitStart = row.i;
    }
    row.x += kerning + advance;
    row.previous = next.code;
    row.previousKind = next.kind;
    row.i += next.length;
}

// The row at a break opportunity that a quick pass found, x being the steps
// before it.
RowScan AtOpportunity(const Context& text, qsizetype start, qsizetype at, qint64 x) {
    RowScan row{.i = at, .x = x, .unitStart = at};
    row.previous = text.data[at - 1];
    row.previousKind = AsciiKinds[row.previous];
    // A unit ended before the opportunity unless only spaces lead to it.
    row.placed = std::any_of(text.data + start, text.data + at, [](uchar c) { return c != ' '; });
    return row;
}

// Sums the steps of plain ASCII, nothing else, until the width comes within
// reach of the row's or other text comes; then goes back to the last break
// opportunity. Every unit that ends before it fits, so the exact scan can
// start there as if it had got there itself.
RowScan Skim(const Context& text, qsizetype start) {
    using Steps = MemoAdvances::AsciiSteps;
    const Steps& table = text.advances.Steps(PlainPair);
    const uchar* data = text.data;
    const qint64 limit = text.width - table.reach;
    qint64 x = 0;
    qsizetype i = start;
    // The steps after the character before i, in the table.
    for (size_t before = size_t(Steps::None) * Steps::Columns; i < text.size; ++i) {
        const qint64 next = x + table.steps[before + data[i]];
        if (next > limit)
            break;
        x = next;
        before = size_t(data[i]) * Steps::Columns;
    }
    // x is now the steps of [start, i).
    for (; i > start + 1; --i) {
        x -= table.steps[size_t(data[i - 2]) * Steps::Columns + data[i - 1]];
        if (OpensUnit(text, i - 1))
            return AtOpportunity(text, start, i - 1, x);
    }
    return {.i = start, .unitStart = start};
}

// The character at i; nullopt when the bytes end before it, or before the
// line does.
std::optional<Character> CharacterAt(const Context& text, qsizetype i) {
    if (i >= text.size) {
        if (text.endsLine)
            return Character{};
        return std::nullopt;
    }
    if (text.data[i] < Ascii)
        return Character{text.data[i], 1, AsciiKinds[text.data[i]]};
    const DisplayCharset::Step step = DisplayCharset::Decode(text.bytes, i);
    if (!step.valid && !text.endsLine && text.size - i < MaxCharacterBytes)
        return std::nullopt;
    return Character{step.code, step.length, step.valid ? KindOf(step.code) : Kind::Other};
}

} // namespace

// A unit that does not fit goes to the next row unless it is the row's
// first; then the row is scanned again, wrapping anywhere.
MemoWrapScan ScanRow(QByteArrayView bytes, qsizetype start, qsizetype lineOffset, bool endsLine,
                     qint64 width, MemoAdvances& advances) {
    using Outcome = MemoWrapScan::Outcome;
    const Context text{bytes,        reinterpret_cast<const uchar*>(bytes.data()),
                       bytes.size(), lineOffset,
                       endsLine,     width,
                       advances};
    RowScan row = Skim(text, start);
    bool anywhere = false;
    for (;;) {
        const std::optional<Character> next = CharacterAt(text, row.i);
        if (!next)
            return {Outcome::NeedsMore, row.i};
        if (next->kind == Kind::Other)
            return {Outcome::NeedsLayout, row.i};
        const std::optional<Pair> resolved =
            Resolve(PairOf(row.previousKind, next->kind), text, row.i);
        if (!resolved) {
            // A number that runs to the end of the bytes ends in the next ones.
            const bool nearEnd = !text.endsLine && text.size - row.i < NumberReach;
            return {nearEnd ? Outcome::NeedsMore : Outcome::NeedsLayout, row.i};
        }
        const Pair pair = *resolved;
        const qint64 kerning = KerningBefore(row, *next, advances);
        const bool unitEnds = UnitEnds(row.previousKind, next->kind, pair, anywhere);
        if (Overflows(row, kerning, unitEnds, text)) {
            if (row.placed)
                return {Outcome::Row, row.unitStart};
            if (!anywhere) {
                anywhere = true;
                row = {.i = start, .unitStart = start};
                continue;
            }
        }
        if (next->kind == Kind::None)
            return {Outcome::LineEnd, text.size};
        const int advance = advances.Advance(next->code);
        if (SpacesOverflow(row, *next, advance, width))
            return {Outcome::NeedsLayout, row.i};
        Place(row, *next, kerning, unitEnds, advance);
    }
}
