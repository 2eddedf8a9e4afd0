#include "document/view/MemoBarWidget.h"

#include <QStyleOptionSlider>

namespace {
// Pixels the style may draw around the slider's rectangle.
constexpr int SliderOutline = 2;
} // namespace

MemoBarWidget::Look MemoBarWidget::Current() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum =
        option.sliderValue == option.minimum || option.sliderPosition == option.minimum;
    look.atMaximum =
        option.sliderValue == option.maximum || option.sliderPosition == option.maximum;
    look.empty = option.minimum == option.maximum;
    look.state = option.state;
    look.active = option.activeSubControls;
    return look;
}

void MemoBarWidget::sliderChange(SliderChange change) {
    const Look look = Current();
    const Look before = shown_;
    const bool known = known_;
    shown_ = look;
    known_ = true;
    if (known && look == before && change != SliderOrientationChange)
        return;
    Look moved = before;
    moved.slider = look.slider;
    moved.atMinimum = look.atMinimum;
    moved.atMaximum = look.atMaximum;
    if (!known || !(moved == look) || change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Only the slider moved: where it was and where it is, with a margin
    // for its outline, and the arrows, which show whether an end is reached.
    // Painting the whole groove would fill it on a helper thread and wait
    // for that.
    const QMargins outline(SliderOutline, SliderOutline, SliderOutline, SliderOutline);
    QRegion changed = QRegion(before.slider + outline) + QRegion(look.slider + outline);
    if (look.atMinimum != before.atMinimum || look.atMaximum != before.atMaximum) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        for (const QStyle::SubControl arrow :
             {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine})
            changed += style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, this);
    }
    update(changed);
}
