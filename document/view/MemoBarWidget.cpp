#include "document/view/MemoBarWidget.h"

#include <QStyleOptionSlider>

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
    if (known_ && look == shown_ && change != SliderOrientationChange)
        return;
    shown_ = look;
    known_ = true;
    QScrollBar::sliderChange(change);
}
