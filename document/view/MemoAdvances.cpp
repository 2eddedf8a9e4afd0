#include "document/view/MemoAdvances.h"

#include "document/text/Parallel.h"
#include "document/view/MemoSharedWidths.h"
#include "document/view/ThreadFont.h"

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

// A width from the thread's own cache, else from those it shares, else
// measured and kept in both.
template <typename Width, typename Measure>
Width Cached(MemoRunTable<Width>& own, MemoSharedWidths<Width>* shared, const QString& text,
             Measure measure) {
    if (const Width* found = own.Find(text))
        return *found;
    std::optional<Width> width;
    if (shared)
        width = shared->Find(text);
    if (!width) {
        width = measure();
        if (shared)
            shared->Insert(text, *width);
    }
    own.Insert(text, *width);
    return *width;
}

// The least width from low to high on which keeps holds, high when it holds
// on none. Most runs put no ink past their advance (low); a hinted glyph's
// ink ends on a whole pixel, so those are tried before the units between.
template <typename Keeps> int LeastWidth(int low, int high, Keeps keeps) {
    const int start = low;
    if (keeps(low))
        return low;
    ++low;
    for (int pixel = start + MemoAdvances::UnitsPerPixel; pixel < high;
         pixel += MemoAdvances::UnitsPerPixel) {
        if (keeps(pixel)) {
            if (!keeps(pixel - 1))
                return pixel;
            high = pixel - 1;
            break;
        }
        low = pixel + 1;
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (keeps(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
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

// The layout counts a row's last ink only where the row would not fit with
// the font's least right bearing (that of its first face, whatever face the
// glyph is drawn in): no run puts more past its advance. A pixel to spare.
MemoAdvances::MemoAdvances(const QFont& font)
    : MemoAdvances(
          font, -qRound(std::min<qreal>(0, QFontMetricsF(font).minRightBearing()) * UnitsPerPixel) +
                    UnitsPerPixel) {}

MemoAdvances::MemoAdvances(const QFont& font, int overhangBound)
    : metrics_(font), font_(font), overhangBound_(overhangBound) {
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
        widths.advance = MeasureAdvance(code);
        widths.overhang = MeasureOverhang(code);
    }
    return widths;
}

// Text without spaces (CJK) never needs what they add.
const MemoAdvances::Widths& MemoAdvances::Spaces(char32_t code) {
    Widths& widths = Slot(code);
    if (widths.spaceAfter == Unknown) {
        const int advance = Other(code).advance;
        const QString text = TextOf(code);
        const int one = Width(text + u' ');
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
    return SetFace(code, layout.glyphRuns());
}

// The face of the character's glyph runs, and whether it may act on the next
// glyph.
int MemoAdvances::SetFace(char32_t code, const QList<QGlyphRun>& runs) {
    int face = NoFace;
    bool kerns = true;
    if (runs.size() == 1) {
        const QRawFont raw = runs.front().rawFont();
        const QString name = raw.familyName() + u'/' + raw.styleName();
        face = KnownFace(name);
        if (face == NoFace)
            face = AddFace(FaceOf(raw));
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

// Letters, digits, punctuation and symbols take their face whatever stands
// around them (a mark takes its base's): many are found in one layout, each
// after a space, each glyph read back on its own.
void MemoAdvances::FindFaces(std::span<const char32_t> codes) {
    constexpr size_t Batch = 256;
    const auto alone = [](char32_t code) {
        switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            return false;
        default:
            return !QChar::isSpace(code);
        }
    };
    std::vector<char32_t> batch;
    std::vector<int> at;
    for (size_t next = 0; next < codes.size();) {
        batch.clear();
        at.clear();
        QString text;
        for (; next < codes.size() && batch.size() < Batch; ++next) {
            if (!alone(codes[next])) {
                FontOf(codes[next]);
                continue;
            }
            text += u' ';
            at.push_back(int(text.size()));
            text += TextOf(codes[next]);
            batch.push_back(codes[next]);
        }
        if (batch.empty())
            continue;
        QTextLayout layout(text, font_);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        for (size_t i = 0; i < batch.size(); ++i) {
            const int length = QChar::requiresSurrogates(batch[i]) ? 2 : 1;
            SetFace(batch[i], line.glyphRuns(at[i], length));
        }
    }
}

int MemoAdvances::KnownFace(const QString& name) const {
    const auto known = std::find_if(faces_.begin(), faces_.end(),
                                    [&](const Face& each) { return each.name == name; });
    return known == faces_.end() ? NoFace : int(known - faces_.begin());
}

int MemoAdvances::AddFace(Face face) {
    faces_.push_back(std::move(face));
    return int(faces_.size()) - 1;
}

// Glyphs of different faces are shaped apart, and a glyph that its face
// neither kerns nor joins leaves the next one alone: neither needs measuring.
int MemoAdvances::OtherKerning(char32_t first, char32_t second) {
    // Most pairs of CJK text are known apart without a pair to look up.
    if (ApartInFaces(first, second))
        return 0;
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

// Whether both characters' faces are known and the first glyph cannot act
// on the second: their faces differ, or its face does not kern it.
bool MemoAdvances::ApartInFaces(char32_t first, char32_t second) const {
    const Widths* before = Find(first);
    const Widths* after = Find(second);
    if (!before || !after || before->face < 0 || after->face < 0)
        return false;
    return before->face != after->face || !before->kerns;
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
    return Cached(shaped_, shared_ ? &shared_->shaped : nullptr, text, [&] { return Width(text); });
}

// The narrowest row on which the layout keeps the run after a short word,
// less the advances before the run's end: what it adds for the run's ink.
int MemoAdvances::ShapedOverhang(const QString& text) {
    return Cached(shapedOverhangs_, shared_ ? &shared_->overhangs : nullptr, text,
                  [&] { return MeasureShapedOverhang(text); });
}

int MemoAdvances::MeasureShapedOverhang(const QString& text) const {
    const QString probe = QStringLiteral("x ") + text + QStringLiteral(" x");
    const int runStart = 2, runEnd = int(runStart + text.size());
    QTextLayout unwrapped(probe, font_);
    unwrapped.beginLayout();
    const QTextLine whole = unwrapped.createLine();
    unwrapped.endLayout();
    const int advances = qRound(whole.cursorToX(runEnd) * UnitsPerPixel);
    // A fresh layout for each width: a row laid out again keeps some of what
    // it found at the width before.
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
    return LeastWidth(advances, advances + overhangBound_, keeps) - advances;
}

MemoAdvances::Run MemoAdvances::Spaced(const QString& text) {
    return Cached(runs_, shared_ ? &shared_->runs : nullptr, text,
                  [&] { return MeasureRun(text); });
}

// The spaces after the first are drawn as they are after the run's last
// character alone.
MemoAdvances::Run MemoAdvances::MeasureRun(const QString& text) {
    const int advance = Shaped(text), one = Width(text + u' ');
    const qsizetype last = text.size() - 1;
    const char32_t code = last > 0 && text[last].isLowSurrogate()
                              ? QChar::surrogateToUcs4(text[last - 1], text[last])
                              : text[last].unicode();
    return {advance, one - advance, NextSpaceAfter(code)};
}

const MemoAdvances::Widths* MemoAdvances::Find(char32_t code) const {
    if (code < PageSize * Pages)
        return InPages(code);
    const auto found = others_.constFind(code);
    return found == others_.constEnd() ? nullptr : &*found;
}

bool MemoAdvances::KnowsCharacter(char32_t code) const {
    const Widths* widths = Find(code);
    return widths && widths->advance != Unknown && widths->face != Unmeasured;
}

void MemoAdvances::MeasureHere(std::span<const char32_t> codes) {
    for (const char32_t code : codes)
        Other(code);
    FindFaces(codes);
}

void MemoAdvances::MeasureCharacters(std::span<const char32_t> codes) {
    // Fewer than this are measured here: a thread's own font engines take
    // some time to find.
    constexpr qsizetype MinimumShare = 512;
    std::vector<char32_t> unknown;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(unknown),
                 [&](char32_t code) { return code >= Ascii && !KnowsCharacter(code); });
    const size_t parts = ParallelParts(qsizetype(unknown.size()), MinimumShare);
    if (parts < 2) {
        MeasureHere(unknown);
        return;
    }
    struct Share {
        std::vector<std::pair<char32_t, Widths>> widths;
        std::vector<Face> faces;
    };
    std::vector<Share> shares(parts);
    RunInParallel(parts, [&](size_t part) {
        MemoAdvances own(ThreadFont(font_));
        Share& share = shares[part];
        const qsizetype size = qsizetype(unknown.size());
        const auto first = size_t(PartBound(size, part, parts));
        const auto end = size_t(PartBound(size, part + 1, parts));
        const std::span<const char32_t> mine(unknown.data() + first, end - first);
        own.MeasureHere(mine);
        for (const char32_t code : mine)
            share.widths.emplace_back(code, *own.Find(code));
        share.faces = own.faces_;
    });
    for (const Share& share : shares) {
        for (auto [code, widths] : share.widths) {
            if (widths.face != NoFace) {
                const Face& face = share.faces[size_t(widths.face)];
                widths.face = KnownFace(face.name);
                if (widths.face == NoFace)
                    widths.face = AddFace(face);
            }
            Slot(code) = widths;
        }
    }
}

std::unique_ptr<MemoAdvances> MemoAdvances::ForThread(Shared& shared) const {
    // Its font engines are looked up only when it measures: a thread that
    // wraps ASCII alone from the copied tables needs none.
    std::unique_ptr<MemoAdvances> copy(new MemoAdvances(ThreadFont(font_), overhangBound_));
    copy->shared_ = &shared;
    copy->asciiAdvances_ = asciiAdvances_;
    copy->asciiOverhangs_ = asciiOverhangs_;
    copy->asciiKerning_ = asciiKerning_;
    if (steps_)
        copy->steps_ = std::make_unique<AsciiSteps>(*steps_);
    copy->others_ = others_;
    copy->otherKerning_ = otherKerning_;
    copy->faces_ = faces_;
    for (size_t page = 0; page < Pages; ++page)
        if (pages_[page])
            copy->pages_[page] = std::make_unique<Page>(*pages_[page]);
    return copy;
}
