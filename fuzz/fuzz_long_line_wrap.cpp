// The wrap of a long line from measured advances against the text layout.
// On plain ASCII and Latin text, which the scan claims to wrap by itself,
// every row must start where QTextLayout starts it, both row by row through
// ScanRow and through the line's MemoLineWrap, and the scan must never hand
// the text to the layout. On text of every script (JSON, CJK, Arabic,
// Hebrew, Devanagari, Thai, emoji, combining marks, mixed), the rows that
// WrapUnits finds and the rows of the line's MemoLineWrap must be the
// layout's.
//
// Input: one byte choosing the font and, with its high bit, text of every
// script; two the row width; then one byte per piece of text.

#include "document/text/TextBuffer.h"
#include "document/view/MemoAdvances.h"
#include "document/view/MemoLineWrap.h"
#include "document/view/MemoStyle.h"
#include "document/view/MemoUnitWrap.h"
#include "document/view/MemoWrapScan.h"

#include <QFont>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

using Starts = std::vector<qsizetype>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "long line wrap: %s\n", what);
    std::abort();
}

constexpr const char* Families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
constexpr int Sizes = 16;
constexpr int SmallestSize = 7;
// Four spaces of the largest font fit, so that no run of spaces is wider
// than a row: the scan leaves those to the layout.
constexpr int NarrowestWidth = 64;
constexpr int Widths = 1200;
constexpr int MaxSpaces = 4;
// The piece byte's high bit adds a space after the piece.
constexpr uint8_t SpaceAfter = 0x80;

// Letters (Latin beyond ASCII too), digits, spaces and the punctuation the
// scan knows, with pairs that kern.
constexpr const char* Pieces[] = {
    "a",        "lorem",    "ipsum",    "W",        "AVA",      "To",       "Te",       "Yo",
    "LT",       "rn",       "f",        "of",       "quick",    "Wy",       "x",        "mm",
    "\xC3\xA9", "\xC5\x99", "\xC5\xBE", "\xC5\xAF", "\xC3\x9F", "\xC5\x81", "\xC3\xB1", "\xC5\x93",
    "\xC7\x86", "\xC8\xB7", "\xC3\x86", "\xC4\xB0", "\xC4\xB1", "\xC3\xBE", "0",        "1",
    "42",       "1999",     " ",        " ",        " ",        "  ",       ".",        ",",
    ";",        ":",        "!",        "?",        "'",        "\"",       "-",        "/",
    "(",        ")",        "[",        "]",        "{",        "}",        "#",        "&",
    "*",        "<",        "=",        ">",        "@",        "^",        "_",        "`",
    "~",
};

// Pieces of every script, each a word or a sign, with what the layout
// shapes as a whole (joined letters, conjuncts, marks, emoji sequences).
// Thai comes without right-to-left text and emoji: where it meets those
// without a space, the layout splits its run (at the change of direction,
// or around the emoji) and finds no break at the split, and the line
// breaker, which splits runs by script alone, does; the scan follows the
// line breaker.
constexpr const char* ScriptPieces[] = {
    "{",      "}",      "[",  "]",        "\"a\"",     ":",          ",",  "1.5",   "-3",
    "42",     "0.25e7", "/",  "%",        "$",         "+",          "x",  "lorem", "AVA",
    "To",     " ",      " ",  " ",        "  ",        "漢",         "字", "文",    "。",
    "、",     "「",     "」", "カタカナ", "な",        "한국어",     "（", "）",    "नमस्ते",
    "क्षत्रिय", "श्री",    "।",  "हिन्दी",    "e\xCC\x81", "n\xCC\x83o",
};
constexpr const char* ThaiPieces[] = {"ภาษาไทย", "เขียน", "กัน", "ไม่"};
// Right-to-left words come between spaces: joined to other text, the
// characters between take their direction from both sides, which a piece
// measured alone does not see.
constexpr const char* OtherPieces[] = {
    " مرحبا ", " عربي ", " لا، ", " ب؟ ",     " שלום ",
    " עולם ",  " ה ",    "😀",     "👍🏽", "👨‍👩‍👧",
    "🇨🇿"};

// What measures a font, and the pieces whose glyphs keep their ink within
// their advances: the layout ignores the ink of a row's first word where a
// space follows it, and the scan does not.
struct Measures {
    explicit Measures(const QFont& font) : style(font), advances(font) {
        Keep(Pieces, pieces);
        Keep(ScriptPieces, withThai);
        withOthers = withThai;
        Keep(ThaiPieces, withThai);
        Keep(OtherPieces, withOthers);
    }
    template <size_t N> void Keep(const char* const (&all)[N], std::vector<QByteArray>& kept) {
        for (const char* piece : all) {
            const QList<uint> codes = QString::fromUtf8(piece).toUcs4();
            if (std::all_of(codes.begin(), codes.end(),
                            [this](uint code) { return advances.Overhang(code) == 0; }))
                kept.emplace_back(piece);
        }
    }
    MemoStyle style;
    MemoAdvances advances;
    std::vector<QByteArray> pieces;
    std::vector<QByteArray> withThai;
    std::vector<QByteArray> withOthers;
};

// The high bit of the font byte chooses text of every script.
constexpr uint8_t Scripts = 0x80;

Measures& MeasuresOf(uint8_t byte) {
    static std::map<size_t, std::unique_ptr<Measures>> known;
    const size_t choice = (byte & ~Scripts) % (std::size(Families) * Sizes);
    auto& measures = known[choice];
    if (!measures) {
        QFont font(QString::fromLatin1(Families[choice % std::size(Families)]));
        font.setPixelSize(SmallestSize + choice / std::size(Families) % Sizes);
        measures = std::make_unique<Measures>(font);
    }
    return *measures;
}

// No run of spaces longer than MaxSpaces, which would not fit a row: the
// scan leaves those to the layout, and the layout of a row that starts with
// spaces is not the line's.
bool SpacesFit(const QByteArray& text, const QByteArray& piece) {
    qsizetype spaces = 0;
    while (spaces < text.size() && text[text.size() - 1 - spaces] == ' ')
        ++spaces;
    qsizetype leading = 0;
    while (leading < piece.size() && piece[leading] == ' ')
        ++leading;
    return leading < piece.size() ? spaces + leading <= MaxSpaces
                                  : spaces + piece.size() <= MaxSpaces;
}

// Text the scan wraps by itself, without where it departs from the layout:
// no f comes before f, i or l, which the DejaVu faces join.
bool Plain(const QByteArray& text, const QByteArray& piece) {
    return text.isEmpty() || !(text.back() == 'f' && QByteArrayView("fil").contains(piece.front()));
}

QByteArray Text(const uint8_t* data, size_t size, const std::vector<QByteArray>& pieces,
                bool plainOnly) {
    QByteArray text;
    for (size_t i = 0; i < size; ++i) {
        QByteArray piece = pieces[(data[i] & ~SpaceAfter) % pieces.size()];
        if (data[i] & SpaceAfter)
            piece += ' ';
        if (SpacesFit(text, piece) && (!plainOnly || Plain(text, piece)))
            text += piece;
    }
    return text;
}

// Row starts as the layout wraps the whole line, in bytes.
Starts LayoutStarts(const QByteArray& text, const QFont& font, qreal width) {
    const QString string = QString::fromUtf8(text);
    // The byte of each UTF-16 unit: a character beyond the BMP takes two.
    std::vector<qsizetype> byteAt;
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        const uchar byte = uchar(text[pos]);
        if ((byte & 0xC0) == 0x80)
            continue;
        byteAt.push_back(pos);
        if (byte >= 0xF0)
            byteAt.push_back(pos);
    }
    byteAt.push_back(text.size());
    if (qsizetype(byteAt.size()) != string.size() + 1)
        Fail("the text does not decode");

    QTextLayout layout(string, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    Starts starts;
    for (int row = 0; row < layout.lineCount(); ++row)
        starts.push_back(byteAt[size_t(layout.lineAt(row).textStart())]);
    return starts;
}

Starts ScannedStarts(const QByteArray& text, qreal width, MemoAdvances& advances) {
    const qint64 units = qRound64(width * MemoAdvances::UnitsPerPixel);
    Starts starts{0};
    for (;;) {
        const MemoWrapScan scan = ScanRow(text, starts.back(), 0, true, units, advances);
        if (scan.outcome == MemoWrapScan::Outcome::LineEnd)
            return starts;
        if (scan.outcome != MemoWrapScan::Outcome::Row)
            Fail("the scan left plain text to the layout");
        if (scan.next <= starts.back())
            Fail("a row does not move on");
        starts.push_back(scan.next);
    }
}

Starts WrappedStarts(const QByteArray& text, qreal width, Measures& measures) {
    TextBuffer buffer;
    buffer.Assign(text);
    MemoLineWrap wrap;
    constexpr qsizetype AllRows = std::numeric_limits<qsizetype>::max();
    wrap.Extend({buffer, measures.style, measures.advances, width}, 0, text.size(), AllRows);
    if (!wrap.Complete())
        Fail("the wrap did not reach the line's end");
    Starts starts;
    for (qsizetype row = 0; row < wrap.KnownRows(); ++row)
        starts.push_back(wrap.Start(row));
    return starts;
}

// The rows that WrapUnits finds in one pass over the whole line; it may
// stop early, at text it leaves to the layout.
Starts UnitStarts(const QByteArray& text, qreal width, MemoAdvances& advances) {
    const MemoUnitRows rows =
        WrapUnits(text, 0, true, qRound64(width * MemoAdvances::UnitsPerPixel), advances);
    Starts starts{0};
    starts.insert(starts.end(), rows.starts.begin(), rows.starts.end());
    return starts;
}

void PrintStarts(const char* name, const Starts& starts) {
    std::fprintf(stderr, "%s:", name);
    for (const qsizetype start : starts)
        std::fprintf(stderr, " %lld", static_cast<long long>(start));
    std::fprintf(stderr, "\n");
}

void Compare(const Starts& expected, const Starts& found, const char* name,
             const QByteArray& text) {
    if (found == expected)
        return;
    std::fprintf(stderr, "text: \"%s\"\n", text.constData());
    PrintStarts("layout", expected);
    PrintStarts(name, found);
    Fail("rows start elsewhere than the layout's");
}

struct Session {
    Session() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = std::make_unique<QGuiApplication>(argc, argv);
    }

    int argc = 1;
    char name[5] = "fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> application;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Session session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t Header = 3;
    if (size < Header)
        return 0;
    Measures& measures = MeasuresOf(data[0]);
    const bool scripts = data[0] & Scripts;
    const qreal width = NarrowestWidth + ((data[1] << 8) | data[2]) % Widths;
    // The first piece's low bit chooses Thai or right-to-left text and emoji.
    const auto& scriptPieces =
        size > Header && (data[Header] & 1) ? measures.withOthers : measures.withThai;
    const QByteArray text =
        Text(data + Header, size - Header, scripts ? scriptPieces : measures.pieces, !scripts);

    const Starts expected = LayoutStarts(text, measures.style.font, width);
    if (scripts) {
        const Starts units = UnitStarts(text, width, measures.advances);
        if (units.size() > expected.size() ||
            !std::equal(units.begin(), units.end(), expected.begin()))
            Compare(expected, units, "pieces", text);
    } else {
        Compare(expected, ScannedStarts(text, width, measures.advances), "scan", text);
    }
    Compare(expected, WrappedStarts(text, width, measures), "line wrap", text);
    return 0;
}
