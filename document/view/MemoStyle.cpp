/*
 * Derives the sizes of rows, tabs and boxes from the widget's font, once, at construction.
 */
#include "document/view/MemoStyle.h"

#include "document/view/DisplayLine.h"

#include <QFontMetricsF>
#include <QtMath>
#include <algorithm>

namespace {
constexpr int TabStopCharacters = 8;
constexpr qreal BoxFontScale = 0.75;
constexpr qreal BoxPadding = 3;
} // namespace

MemoStyle::MemoStyle(const QFont& widgetFont) : font(widgetFont), boxFont(widgetFont) {
    const QFontMetricsF metrics(font);
    // Rounded up to whole pixels: a spacing of 15.2 gives rows of 16.
    rowHeight = qCeil(metrics.lineSpacing());
    ascent = qCeil(metrics.ascent());
    tabWidth = TabStopCharacters * metrics.averageCharWidth();
    lineBreakWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    // A font sized in points reports a pixel size of -1, so the unit in use is scaled.
    if (font.pixelSize() > 0)
        boxFont.setPixelSize(std::max(1, qRound(font.pixelSize() * BoxFontScale)));
    else
        boxFont.setPointSizeF(font.pointSizeF() * BoxFontScale);
    const QFontMetricsF boxMetrics(boxFont);
    boxWidth = boxMetrics.horizontalAdvance(QStringLiteral("DD")) + 2 * BoxPadding;
    // Placeholder plus spacing fill the box: 20 wide with a placeholder of 8 leaves 12.
    boxSpacing = std::max<qreal>(0, boxWidth - metrics.horizontalAdvance(DisplayLine::Placeholder));
}
