#include "document/view/MemoUnitWrap.h"

#include "document/view/DisplayLine.h"
#include "document/view/MemoAdvances.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace {

// The breaks near the end of bytes that stop before the line does may
// depend on what follows; rows are trusted up to this many characters
// before it.
constexpr int TrustMargin = 32;

constexpr char16_t Space = u' ';

// Characters whose glyph the font draws the same whatever stands around it
// but for kerning: letters and signs without combining marks, of scripts
// that do not join, and the CJK ideographs, kana and Hangul syllables.
bool DrawnAlone(char32_t code) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range Ranges[] = {
        {0x20, 0x7E},     {0xA1, 0xAC},     {0xAE, 0x2FF},    {0x370, 0x3FF},   {0x400, 0x482},
        {0x48A, 0x52F},   {0x5D0, 0x5EA},   {0x2010, 0x2027}, {0x2030, 0x205E}, {0x20A0, 0x20C0},
        {0x2100, 0x214F}, {0x2190, 0x23FF}, {0x2E80, 0x2FDF}, {0x3001, 0x3029}, {0x3030, 0x303F},
        {0x3041, 0x3096}, {0x309B, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x31F0, 0x31FF},
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF01, 0xFF9D},
        {0xFFA0, 0xFFEF},
    };
    const auto range = std::upper_bound(std::begin(Ranges), std::end(Ranges), code,
                                        [](char32_t c, const Range& r) { return c < r.first; });
    return range != std::begin(Ranges) && code <= std::prev(range)->last;
}

bool Hangul(char16_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF);
}

// The layout breaks Korean at spaces only: it takes Hangul for letters.
QString WithHangulAsLetters(const QString& text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return Hangul(c.unicode()); }))
        return text;
    QString tailored = text;
    for (QChar& c : tailored)
        if (Hangul(c.unicode()))
            c = u'a';
    return tailored;
}

// Where the layout may end a row inside the text: the line-break
// opportunities, as its own line breaker finds them, and the ends of runs
// of spaces, from which it starts a new piece whatever follows.
std::vector<int> PieceEnds(const QString& text) {
    std::vector<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, WithHangulAsLetters(text));
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        for (qsizetype i = ends.empty() ? 1 : ends.back() + 1; i < at; ++i)
            if (text[i - 1] == Space && text[i] != Space)
                ends.push_back(int(i));
        ends.push_back(int(at));
    }
    return ends;
}

struct Text {
    const QString& string;
    qint64 width;
    MemoAdvances& advances;
};

char32_t CodeAt(const QString& text, int i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

int CodeLength(char32_t code) {
    return QChar::requiresSurrogates(code) ? 2 : 1;
}

// One piece: its characters up to the spaces that end it.
struct Piece {
    int start;
    int bodyEnd;
    int end;
    char32_t first;
    char32_t last;
    bool alone;                 // summed per character
    QString run;                // the body, where it is measured whole
    MemoAdvances::Run shaped{}; // and its widths
};

// Where the scan of a row stands.
struct Row {
    qint64 x = 0;          // everything placed, with its kerning
    qint64 spaces = 0;     // the run of spaces at the row's end
    char32_t previous = 0; // the last character placed
    bool placed = false;   // a piece fitted
    // The last body placed, unless spaces followed it.
    int runStart = 0;
    int runEnd = 0;
    bool runAlone = true;
};

// The width of the characters [from, to), which draw alone, summed as the
// layout shapes them: each with the kerning from the one before.
qint64 SummedWidth(const QString& text, int from, int to, MemoAdvances& advances) {
    qint64 width = 0;
    char32_t before = 0;
    for (int i = from; i < to;) {
        const char32_t code = CodeAt(text, i);
        if (i > from)
            width += advances.Kerning(before, code);
        width += advances.Advance(code);
        before = code;
        i += CodeLength(code);
    }
    return width;
}

qint64 BodyWidth(const Text& text, const Piece& piece) {
    if (piece.alone)
        return SummedWidth(text.string, piece.start, piece.bodyEnd, text.advances);
    return piece.shaped.advance;
}

// Whether the body, put after what the row holds, ends within the width:
// with the kerning to the character after it and its last glyph's ink.
// What the piece's first glyph does to the advance before it: the kerning
// of a pair, or, where a run shaped whole meets another body, what shaping
// the two together changes (two regional indicators make one flag alone,
// not between two flags).
qint64 Joint(const Text& text, const Row& row, const Piece& piece) {
    if (row.previous == 0)
        return 0;
    if (row.runEnd == row.runStart || (row.runAlone && piece.alone))
        return text.advances.Kerning(row.previous, piece.first);
    const QString before = text.string.mid(row.runStart, row.runEnd - row.runStart);
    const QString after = text.string.mid(piece.start, piece.bodyEnd - piece.start);
    return text.advances.Shaped(before + after) - text.advances.Shaped(before) -
           text.advances.Shaped(after);
}

bool Fits(const Text& text, const Row& row, const Piece& piece, qint64 body) {
    qint64 x = row.x + body + Joint(text, row, piece);
    // A run shaped whole is measured with what follows it when that is placed.
    if (piece.bodyEnd < text.string.size() && piece.alone &&
        (piece.bodyEnd < piece.end || DrawnAlone(CodeAt(text.string, piece.bodyEnd))))
        x += text.advances.Kerning(piece.last, CodeAt(text.string, piece.bodyEnd));
    if (x > text.width)
        return false;
    if (piece.alone)
        return x + text.advances.Overhang(piece.last) <= text.width;
    if (x + text.advances.OverhangBound() <= text.width)
        return true;
    return x + text.advances.ShapedOverhang(piece.run) <= text.width;
}

void PlaceBody(const Text& text, Row& row, const Piece& piece, qint64 body) {
    row.x += Joint(text, row, piece) + body;
    row.spaces = 0;
    row.previous = piece.last;
    row.placed = true;
    row.runStart = piece.start;
    row.runEnd = piece.bodyEnd;
    row.runAlone = piece.alone;
}

// The spaces after a body hang past the edge; a run wider than the row
// ends it in a way left to the layout.
bool PlaceSpaces(const Text& text, Row& row, const Piece& piece) {
    for (int i = piece.bodyEnd; i < piece.end; ++i) {
        qint64 step;
        if (!piece.alone)
            step = i == piece.bodyEnd ? piece.shaped.space : piece.shaped.nextSpace;
        else if (i == piece.bodyEnd)
            step = text.advances.SpaceAfter(piece.last);
        else
            step = text.advances.NextSpaceAfter(piece.last);
        if (row.spaces + step > text.width)
            return false;
        row.x += step;
        row.spaces += step;
        row.previous = Space;
        row.runEnd = row.runStart;
    }
    return true;
}

// A piece that is characters of its own, each checked as the row fills.
// Returns where the row ends, or the piece's end when it fitted whole.
int CutAnywhere(const Text& text, Row& row, const Piece& piece) {
    for (int i = piece.start; i < piece.bodyEnd;) {
        const char32_t code = CodeAt(text.string, i);
        const int next = i + CodeLength(code);
        Piece one{i, next, next, code, code, true, {}};
        const qint64 advance = text.advances.Advance(code);
        if (!Fits(text, row, one, advance) && row.placed)
            return i;
        PlaceBody(text, row, one, advance);
        i = next;
    }
    return piece.bodyEnd;
}

// A piece shaped whole that is wider than the row it starts: the layout
// cuts it between characters, every row but its last full. Laid out alone
// and cut anywhere (the breaks inside it, found without the text before it,
// may not be the line's), it is cut where the line's layout cuts it.
// Returns where its rows after the first start, in the string, and the
// width of its last.
struct Cut {
    std::vector<int> starts;
    qint64 lastWidth;
};

Cut CutShaped(const Text& text, const Piece& piece) {
    QTextLayout layout(text.string.mid(piece.start, piece.bodyEnd - piece.start),
                       text.advances.Font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine())
        row.setLineWidth(qreal(text.width) / MemoAdvances::UnitsPerPixel);
    layout.endLayout();
    Cut cut;
    for (int row = 1; row < layout.lineCount(); ++row)
        cut.starts.push_back(piece.start + layout.lineAt(row).textStart());
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    cut.lastWidth = qRound64(last.naturalTextWidth() * MemoAdvances::UnitsPerPixel);
    return cut;
}

// The widths of the piece [start, end) where it is one character that the
// row sums without a look at its neighbours: drawn alone and unkerned,
// after such a character (or at the row's start) and before another, so
// that no kerning joins it to either. Most of CJK text is such.
std::optional<MemoAdvances::Unkerned> PlainCharacter(const Text& text, const Row& row, int start,
                                                     int end) {
    const QString& string = text.string;
    if (end != start + 1 || end >= string.size())
        return std::nullopt;
    const char16_t code = string[start].unicode();
    const auto widths = text.advances.UnkernedWidths(code);
    if (!widths || !text.advances.UnkernedWidths(string[end].unicode()))
        return std::nullopt;
    if (row.previous != 0 && !(row.runAlone && text.advances.UnkernedWidths(row.previous)))
        return std::nullopt;
    if (!DrawnAlone(code))
        return std::nullopt;
    return widths;
}

// Splits the piece that ends at end and begins at start; nullopt when its
// characters are not all modelled.
std::optional<Piece> PieceOf(const QString& string, int start, int end, MemoAdvances& advances) {
    Piece piece{start, end, end, 0, 0, true, {}};
    while (piece.bodyEnd > start && string[piece.bodyEnd - 1] == Space)
        --piece.bodyEnd;
    if (piece.bodyEnd == start)
        return std::nullopt;
    for (int i = start; i < piece.bodyEnd;) {
        const char32_t code = CodeAt(string, i);
        if (code == u'\t' || (code != Space && QChar::isSpace(code)) || code == 0xAD)
            return std::nullopt;
        if (QChar::isSurrogate(code))
            return std::nullopt;
        if (i == start)
            piece.first = code;
        piece.last = code;
        piece.alone = piece.alone && DrawnAlone(code);
        i += CodeLength(code);
    }
    if (!piece.alone) {
        piece.run = string.mid(start, piece.bodyEnd - start);
        piece.shaped = advances.Spaced(piece.run);
    }
    return piece;
}

} // namespace

MemoUnitRows WrapUnits(QByteArrayView bytes, qsizetype from, bool endsLine, qint64 width,
                       MemoAdvances& advances) {
    MemoUnitRows rows;
    const DisplayLine display(bytes);
    QString string = display.Text();
    // Text up to the first box, which is drawn with a spacing of its own.
    if (!display.Boxes().empty()) {
        string.truncate(display.Boxes().front().index);
        endsLine = false;
    }
    const std::vector<int> ends = PieceEnds(string);
    const int trusted = endsLine ? int(string.size()) : int(string.size()) - TrustMargin;
    const Text text{string, width, advances};

    Row row;
    int start = display.IndexOf(from);
    size_t e = size_t(std::upper_bound(ends.begin(), ends.end(), start) - ends.begin());
    while (e < ends.size()) {
        if (ends[e] > trusted)
            return rows;
        if (const auto plain = PlainCharacter(text, row, start, ends[e])) {
            const qint64 x = row.x + plain->advance;
            if (x + plain->overhang <= width) {
                row = {.x = x,
                       .previous = string[start].unicode(),
                       .placed = true,
                       .runStart = start,
                       .runEnd = ends[e]};
                start = ends[e++];
                continue;
            }
            if (row.placed) {
                rows.starts.push_back(display.ByteAt(start));
                row = {};
                continue;
            }
        }
        const std::optional<Piece> found = PieceOf(string, start, ends[e], advances);
        if (!found)
            return rows;
        const Piece& piece = *found;
        const qint64 body = BodyWidth(text, piece);
        if (!Fits(text, row, piece, body)) {
            if (row.placed) {
                rows.starts.push_back(display.ByteAt(piece.start));
                row = {};
                continue;
            }
            if (!piece.alone) {
                const Cut cut = CutShaped(text, piece);
                for (const int at : cut.starts)
                    rows.starts.push_back(display.ByteAt(at));
                row = {.x = cut.lastWidth,
                       .previous = piece.last,
                       .placed = true,
                       .runStart = cut.starts.empty() ? piece.start : cut.starts.back(),
                       .runEnd = piece.bodyEnd,
                       .runAlone = false};
                if (!PlaceSpaces(text, row, piece))
                    return rows;
                start = ends[e++];
                continue;
            }
            const int cut = CutAnywhere(text, row, piece);
            if (cut < piece.bodyEnd) {
                rows.starts.push_back(display.ByteAt(cut));
                row = {};
                start = cut;
                continue;
            }
        } else {
            PlaceBody(text, row, piece, body);
        }
        if (!PlaceSpaces(text, row, piece))
            return rows;
        start = ends[e++];
    }
    rows.lineEnd = endsLine;
    return rows;
}
