#pragma once

#include "document/view/MemoRunTable.h"

#include <QFontMetricsF>
#include <QHash>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QGlyphRun;
class QRawFont;

// Widths of characters in the text area's font, in the units the text
// layout counts in: each character's advance, the kerning it takes from the
// one after it, and the ink it puts past its advance. Measured once per
// character and per pair, so that a long line can be wrapped without being
// laid out.
class MemoAdvances {
public:
    // The layout's fixed-point advances count 1/64 pixel.
    static constexpr int UnitsPerPixel = 64;
    // One past the last ASCII character.
    static constexpr char32_t Ascii = 0x80;

    explicit MemoAdvances(const QFont& font);

    const QFont& Font() const { return font_; }

    int Advance(char32_t code) {
        if (code < Ascii) {
            int& known = asciiAdvances_[code];
            if (known == Unknown)
                known = MeasureAdvance(code);
            return known;
        }
        return Other(code).advance;
    }
    // What the layout adds to first's advance when second follows it.
    int Kerning(char32_t first, char32_t second) {
        if (first < Ascii && second < Ascii) {
            int& known = asciiKerning_[first * Ascii + second];
            if (known == Unknown)
                known = MeasureKerning(first, second);
            return known;
        }
        return OtherKerning(first, second);
    }
    // Ink past the advance: what a row ending with the character needs beyond it.
    int Overhang(char32_t code) {
        if (code < Ascii) {
            int& known = asciiOverhangs_[code];
            if (known == Unknown)
                known = MeasureOverhang(code);
            return known;
        }
        return Other(code).overhang;
    }

    // Kerning from the character before plus advance, for each pair of ASCII
    // characters that plain accepts and for each with None before it; Stop
    // for anything else. Any byte indexes it, so that plain text is summed
    // without a test of its bytes or a lookup that may have to measure.
    // reach is the most that the end of a row can need past the steps
    // before it.
    struct AsciiSteps {
        static constexpr int Columns = 256; // one for each byte value
        static constexpr char32_t None = Ascii;
        // More than any row is wide.
        static constexpr int Stop = 1 << 29;
        std::array<int, (Ascii + 1) * Columns> steps;
        int reach;
    };
    const AsciiSteps& Steps(bool (*plain)(char32_t first, char32_t second));

    // What a space adds after the character, and each further space of the
    // run: a space after a glyph of a fallback face is drawn in that face.
    int SpaceAfter(char32_t code) {
        if (code < Ascii)
            return Kerning(code, U' ') + Advance(U' ');
        return Spaces(code).spaceAfter;
    }
    int NextSpaceAfter(char32_t code) {
        if (code < Ascii)
            return Kerning(U' ', U' ') + Advance(U' ');
        return Spaces(code).nextSpace;
    }

    // The advance of a run that the layout shapes as a whole (joined letters,
    // conjuncts, marks), measured once per distinct run.
    int Shaped(const QString& text);
    // Such a run with what the spaces after it add: the first, and each
    // further one.
    struct Run {
        int advance;
        int space;
        int nextSpace;
    };
    Run Spaced(const QString& text);
    // The ink past such a run's advance that the layout counts when a row
    // ends with it, as the layout itself decides; measured once per run, and
    // needed only where the row's end is less than OverhangBound() away.
    int ShapedOverhang(const QString& text);
    int OverhangBound() const { return overhangBound_; }

    // The widths of a character whose face is known and never kerns it with
    // the next one; nullopt for any other. Between two such characters there
    // is nothing to look up: text of them is summed as it comes.
    struct Unkerned {
        int advance;
        int overhang;
    };
    std::optional<Unkerned> UnkernedWidths(char32_t code) const {
        const Widths* widths = code < Ascii ? nullptr : InPages(code);
        if (!widths || widths->advance == Unknown || widths->face < 0 || widths->kerns)
            return std::nullopt;
        return Unkerned{widths->advance, widths->overhang};
    }

    // Whether a character's widths and face are known.
    bool KnowsCharacter(char32_t code) const;
    // Measures the characters not known yet, on several threads at once when
    // there are many: a long line of CJK text meets thousands, each measured
    // through the font engine.
    void MeasureCharacters(std::span<const char32_t> codes);
    // Widths of runs shared by the threads that wrap one line together.
    struct Shared;
    // A copy of what is known of single characters and of ASCII pairs, with a
    // font of its own, for a thread that wraps beside this one and takes runs
    // from shared. It is to be dropped on that thread, to which its font
    // engines belong.
    std::unique_ptr<MemoAdvances> ForThread(Shared& shared) const;

private:
    MemoAdvances(const QFont& font, int overhangBound);

    static constexpr int Unknown = -1 << 30;
    static constexpr int Unmeasured = -2;
    struct Widths {
        int advance = Unknown;
        int overhang = 0;
        int spaceAfter = Unknown; // measured once a space follows
        int nextSpace = 0;
        int face = Unmeasured;
        bool kerns = true;
    };
    static constexpr char32_t PageSize = 256;
    static constexpr char32_t Pages = 256;
    using Page = std::array<Widths, PageSize>;
    // A font that the text falls back to, and which of its glyphs can act on
    // the next one (kerning, ligatures, contextual forms): every glyph, or
    // those its kerning lists, by glyph index.
    struct Face {
        QString name;
        bool everyGlyph = false;
        std::vector<bool> kerningGlyphs;
    };
    static Face FaceOf(const QRawFont& font);
    static constexpr int NoFace = -1;
    int KnownFace(const QString& name) const;
    int AddFace(Face face);

    int Width(const QString& text) const;
    Run MeasureRun(const QString& text);
    int MeasureShapedOverhang(const QString& text) const;
    int MeasureAdvance(char32_t code) const;
    int MeasureOverhang(char32_t code) const;
    int MeasureKerning(char32_t first, char32_t second);
    Widths& Slot(char32_t code);
    const Widths* Find(char32_t code) const;
    // A character of the BMP in its page, if that page is there.
    const Widths* InPages(char32_t code) const {
        if (code >= PageSize * Pages)
            return nullptr;
        const Page* page = pages_[code / PageSize].get();
        return page ? &(*page)[code % PageSize] : nullptr;
    }
    // Widths and faces of characters not known yet, on this thread.
    void MeasureHere(std::span<const char32_t> codes);
    const Widths& Other(char32_t code);
    const Widths& Spaces(char32_t code);
    int OtherKerning(char32_t first, char32_t second);
    bool ApartInFaces(char32_t first, char32_t second) const;
    int FontOf(char32_t code);
    int SetFace(char32_t code, const QList<QGlyphRun>& runs);
    void FindFaces(std::span<const char32_t> codes);

    QFontMetricsF metrics_;
    std::array<int, Ascii> asciiAdvances_;
    std::array<int, Ascii> asciiOverhangs_;
    std::array<int, Ascii * Ascii> asciiKerning_;
    std::unique_ptr<AsciiSteps> steps_;
    QHash<char32_t, Widths> others_;
    QHash<quint64, int> otherKerning_;
    // The pairs met last, in front of the hash: CJK text meets many.
    struct PairSlot {
        quint64 key = 0;
        int kerning = 0;
    };
    static constexpr int RecentPairBits = 16;
    using RecentPairs = std::array<PairSlot, size_t(1) << RecentPairBits>;
    std::unique_ptr<RecentPairs> recentPairs_;
    QFont font_;
    std::vector<Face> faces_;
    std::array<std::unique_ptr<Page>, Pages> pages_;
    MemoRunTable<int> shaped_;
    MemoRunTable<Run> runs_;
    MemoRunTable<int> shapedOverhangs_;
    Shared* shared_ = nullptr;
    int overhangBound_;
};
