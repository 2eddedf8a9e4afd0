#pragma once

#include <QFont>

// What the layout of the text takes from the widget's font: one row height
// for every row, tab stops of 8 average character widths, the size of the
// boxes drawn for bytes that are not shown as characters.
struct MemoStyle {
    explicit MemoStyle(const QFont& font);

    QFont font;
    QFont boxFont;
    int rowHeight;
    int ascent;
    qreal tabWidth;
    qreal boxWidth;
    // Letter spacing that widens a placeholder character to a box.
    qreal boxSpacing;
    // The mark of a selected line break after its line's text.
    qreal lineBreakWidth;

    static constexpr int MarginLeft = 2;
    static constexpr int MarginTop = 1;
    static constexpr int CaretWidth = 1;
};
