#include "document/view/MemoAdvances.h"

#include <algorithm>
#include <cstdlib>

namespace {

QString TextOf(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

} // namespace

MemoAdvances::MemoAdvances(const QFont& font) : metrics_(font) {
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

const MemoAdvances::Widths& MemoAdvances::Other(char32_t code) {
    auto found = others_.find(code);
    if (found == others_.end())
        found = others_.insert(code, {MeasureAdvance(code), MeasureOverhang(code)});
    return *found;
}

int MemoAdvances::OtherKerning(char32_t first, char32_t second) {
    const quint64 key = (quint64(first) << 32) | second;
    auto found = otherKerning_.find(key);
    if (found == otherKerning_.end())
        found = otherKerning_.insert(key, MeasureKerning(first, second));
    return *found;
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
