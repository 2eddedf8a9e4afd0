#include "document/view/MemoAdvances.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>

namespace {

QString TextOf(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

quint16 Word(const QByteArray& table, qsizetype at) {
    if (at < 0 || at + 2 > table.size())
        return 0;
    return quint16((uchar(table[at]) << 8) | uchar(table[at + 1]));
}

// Whether a GPOS or GSUB table lists one of the features; the feature list's
// offset follows the version and the script list's offset.
bool ListsFeature(const QByteArray& table, std::initializer_list<const char*> tags) {
    constexpr qsizetype FeatureListAt = 6, RecordBytes = 6, TagBytes = 4;
    const qsizetype list = Word(table, FeatureListAt);
    if (list == 0)
        return false;
    for (qsizetype i = 0, count = Word(table, list); i < count; ++i) {
        const qsizetype record = list + 2 + i * RecordBytes;
        if (record + TagBytes > table.size())
            return false;
        const QByteArrayView tag(table.constData() + record, TagBytes);
        if (std::any_of(tags.begin(), tags.end(), [&](const char* t) { return tag == t; }))
            return true;
    }
    return false;
}

quint32 Long(const QByteArray& table, qsizetype at) {
    return (quint32(Word(table, at)) << 16) | Word(table, at + 2);
}

// Whether a GSUB table lists a feature that joins or replaces a glyph for
// the one next to it, which the shaper applies by default.
bool SubstitutesPairs(const QByteArray& gsub) {
    return ListsFeature(gsub, {"liga", "clig", "calt", "rlig", "ccmp"});
}

// Adds the glyphs of a coverage table; false for a format not known.
bool AddCoverage(const QByteArray& table, qsizetype at, std::vector<bool>& glyphs) {
    const auto add = [&](quint16 first, quint16 last) {
        if (glyphs.size() <= last)
            glyphs.resize(size_t(last) + 1);
        for (quint32 glyph = first; glyph <= last; ++glyph)
            glyphs[glyph] = true;
    };
    const quint16 count = Word(table, at + 2);
    switch (Word(table, at)) {
    case 1:
        for (qsizetype i = 0; i < count; ++i) {
            const quint16 glyph = Word(table, at + 4 + 2 * i);
            add(glyph, glyph);
        }
        return true;
    case 2:
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype range = at + 4 + 6 * i;
            add(Word(table, range), Word(table, range + 2));
        }
        return true;
    default:
        return false;
    }
}

// Adds the glyphs that the GPOS kerning lookups may kern with the glyph
// after them: the first glyphs that their pair adjustments cover. A pair
// whose first glyph none covers is left alone, and a single adjustment moves
// a glyph alike wherever it stands, as its advance measured alone shows.
// False for lookups of any other kind, which may move any glyph.
bool AddKerningGlyphs(const QByteArray& gpos, std::vector<bool>& glyphs) {
    constexpr quint16 Single = 1, Pair = 2, Extension = 9;
    const qsizetype features = Word(gpos, 6), lookups = Word(gpos, 8);
    if (features == 0 || lookups == 0)
        return true;
    for (qsizetype i = 0, count = Word(gpos, features); i < count; ++i) {
        const qsizetype record = features + 2 + i * 6;
        if (record + 6 > gpos.size())
            return false;
        const QByteArrayView tag(gpos.constData() + record, 4);
        if (tag != "kern" && tag != "dist")
            continue;
        const qsizetype feature = features + Word(gpos, record + 4);
        for (qsizetype j = 0, indices = Word(gpos, feature + 2); j < indices; ++j) {
            const quint16 index = Word(gpos, feature + 4 + 2 * j);
            if (index >= Word(gpos, lookups))
                return false;
            const qsizetype lookup = lookups + Word(gpos, lookups + 2 + 2 * index);
            const quint16 type = Word(gpos, lookup);
            for (qsizetype k = 0, subtables = Word(gpos, lookup + 4); k < subtables; ++k) {
                qsizetype subtable = lookup + Word(gpos, lookup + 6 + 2 * k);
                quint16 kind = type;
                if (kind == Extension) {
                    kind = Word(gpos, subtable + 2);
                    subtable += Long(gpos, subtable + 4);
                }
                if (kind == Single)
                    continue;
                if (kind != Pair || !AddCoverage(gpos, subtable + Word(gpos, subtable + 2), glyphs))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

MemoAdvances::Face MemoAdvances::FaceOf(const QRawFont& font) {
    Face face;
    face.name = font.familyName() + u'/' + font.styleName();
    if (!font.fontTable("kern").isEmpty() || SubstitutesPairs(font.fontTable("GSUB")) ||
        !AddKerningGlyphs(font.fontTable("GPOS"), face.kerningGlyphs)) {
        face.everyGlyph = true;
        face.kerningGlyphs.clear();
    }
    return face;
}

MemoAdvances::MemoAdvances(const QFont& font)
    : metrics_(font), font_(font), overhangBound_(qRound(2 * metrics_.height() * UnitsPerPixel)) {
    asciiKerning_.fill(Unknown);
    asciiAdvances_.fill(Unknown);
    asciiOverhangs_.fill(Unknown);
}

// The shaped width, as the layout measures a run of text.
int MemoAdvances::Width(const QString& text) const {
    return qRound(metrics_.horizontalAdvance(text) * UnitsPerPixel);
}

int MemoAdvances::MeasureAdvance(char32_t code) const {
    return Width(TextOf(code));
}

// The layout counts only a negative right bearing, and only of the last glyph.
int MemoAdvances::MeasureOverhang(char32_t code) const {
    const QString text = TextOf(code);
    if (text.size() != 1)
        return 0;
    return qRound(-std::min<qreal>(0, metrics_.rightBearing(text.front())) * UnitsPerPixel);
}

int MemoAdvances::MeasureKerning(char32_t first, char32_t second) {
    return Width(TextOf(first) + TextOf(second)) - Advance(first) - Advance(second);
}

// Characters of the BMP sit in pages of a table, the rest in a hash.
MemoAdvances::Widths& MemoAdvances::Slot(char32_t code) {
    if (code >= PageSize * Pages)
        return others_[code];
    std::unique_ptr<Page>& page = pages_[code / PageSize];
    if (!page) {
        page = std::make_unique<Page>();
    }
    return (*page)[code % PageSize];
}

const MemoAdvances::Widths& MemoAdvances::Other(char32_t code) {
    Widths& widths = Slot(code);
    if (widths.advance == Unknown) {
        const QString text = TextOf(code);
        const int advance = MeasureAdvance(code), one = Width(text + u' ');
        widths.advance = advance;
        widths.overhang = MeasureOverhang(code);
        widths.spaceAfter = one - advance;
        widths.nextSpace = Width(text + QStringLiteral("  ")) - one;
    }
    return widths;
}

// The face the layout draws a character with, and whether that face may
// kern its glyph with the next one, found once per character.
int MemoAdvances::FontOf(char32_t code) {
    Widths& widths = Slot(code);
    if (widths.face != Unmeasured)
        return widths.face;
    QTextLayout layout(TextOf(code), font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    int face = NoFace;
    bool kerns = true;
    if (runs.size() == 1) {
        const QRawFont raw = runs.front().rawFont();
        const QString name = raw.familyName() + u'/' + raw.styleName();
        const auto known = std::find_if(faces_.begin(), faces_.end(),
                                        [&](const Face& each) { return each.name == name; });
        face = int(known - faces_.begin());
        if (known == faces_.end())
            faces_.push_back(FaceOf(raw));
        const Face& found = faces_[size_t(face)];
        const QList<quint32> glyphs = runs.front().glyphIndexes();
        kerns =
            found.everyGlyph || glyphs.size() != 1 ||
            (glyphs.front() < found.kerningGlyphs.size() && found.kerningGlyphs[glyphs.front()]);
    }
    // The slot may have moved while the layout measured.
    Widths& slot = Slot(code);
    slot.face = face;
    slot.kerns = kerns;
    return face;
}

// Glyphs of different faces are shaped apart, and a glyph that its face
// neither kerns nor joins leaves the next one alone: neither needs measuring.
int MemoAdvances::OtherKerning(char32_t first, char32_t second) {
    const quint64 key = (quint64(first) << 32) | second;
    if (!recentPairs_)
        recentPairs_ = std::make_unique<RecentPairs>();
    constexpr int HashShift = 64 - RecentPairBits;
    constexpr quint64 Golden = 0x9E3779B97F4A7C15ull;
    PairSlot& slot = (*recentPairs_)[size_t((key * Golden) >> HashShift)];
    if (slot.key == key)
        return slot.kerning;
    const int before = FontOf(first), after = FontOf(second);
    int kerning = 0;
    if (before == NoFace || after == NoFace || (before == after && Slot(first).kerns)) {
        auto found = otherKerning_.find(key);
        if (found == otherKerning_.end())
            found = otherKerning_.insert(key, MeasureKerning(first, second));
        kerning = *found;
    }
    slot = {key, kerning};
    return kerning;
}

const MemoAdvances::AsciiSteps& MemoAdvances::Steps(bool (*plain)(char32_t first,
                                                                  char32_t second)) {
    if (steps_)
        return *steps_;
    auto steps = std::make_unique<AsciiSteps>();
    steps->steps.fill(AsciiSteps::Stop);
    int kerning = 0, overhang = 0;
    for (char32_t second = 0; second < Ascii; ++second) {
        if (!plain(' ', second))
            continue;
        steps->steps[AsciiSteps::None * AsciiSteps::Columns + second] = Advance(second);
        overhang = std::max(overhang, Overhang(second));
        for (char32_t first = 0; first < Ascii; ++first) {
            if (!plain(first, second))
                continue;
            const int pair = Kerning(first, second);
            kerning = std::max(kerning, std::abs(pair));
            steps->steps[first * AsciiSteps::Columns + second] = pair + Advance(second);
        }
    }
    // The kerning with the character after, the last glyph's ink, and a pixel
    // to spare.
    steps->reach = kerning + overhang + UnitsPerPixel;
    steps_ = std::move(steps);
    return *steps_;
}

int MemoAdvances::Shaped(const QString& text) {
    auto found = shaped_.constFind(text);
    if (found == shaped_.constEnd())
        found = shaped_.insert(text, Width(text));
    return *found;
}

// The narrowest row on which the layout keeps the run after a short word,
// less the advances before the run's end: what it adds for the run's ink.
int MemoAdvances::ShapedOverhang(const QString& text) {
    if (const auto found = shapedOverhangs_.constFind(text); found != shapedOverhangs_.constEnd())
        return *found;
    const QString probe = QStringLiteral("x ") + text + QStringLiteral(" x");
    const int runStart = 2, runEnd = int(runStart + text.size());
    QTextLayout unwrapped(probe, font_);
    unwrapped.beginLayout();
    const QTextLine whole = unwrapped.createLine();
    unwrapped.endLayout();
    const int advances = qRound(whole.cursorToX(runEnd) * UnitsPerPixel);
    const auto keeps = [&](int width) {
        QTextLayout layout(probe, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine row = layout.createLine();
        row.setLineWidth(qreal(width) / UnitsPerPixel);
        layout.endLayout();
        return row.textLength() > runStart;
    };
    int low = advances, high = advances + overhangBound_;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (keeps(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return *shapedOverhangs_.insert(text, low - advances);
}

const MemoAdvances::Run& MemoAdvances::Spaced(const QString& text) {
    auto found = runs_.constFind(text);
    if (found == runs_.constEnd()) {
        const int advance = Shaped(text), one = Width(text + u' ');
        found =
            runs_.insert(text, {advance, one - advance, Width(text + QStringLiteral("  ")) - one});
    }
    return *found;
}
