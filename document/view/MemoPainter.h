#pragma once

#include <QPalette>
#include <QRect>

class MemoLayout;
class MemoView;
class QPainter;

// What a paint shows besides the text.
struct MemoPaintState {
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;
    bool showSelection = false;
    qsizetype caret = 0;
    bool showCaret = false;
};

// Draws the visible rows, and only those, onto the viewport.
void PaintMemo(QPainter& painter, const QRect& area, const QPalette& palette, MemoView& view,
               MemoLayout& layout, const MemoPaintState& state);
