/*
 * Keeps a QScrollBar and the view in step, in both directions. Sync copies the view's range and
 * place to the bar; clicks and drags come back through two signal connections to Act or Moved, run
 * inside guard_. Moved ignores values that arrive while syncing_ is set.
 */
#include "document/view/MemoScrollBar.h"

#include "document/view/MemoView.h"

#include <QScrollBar>
#include <algorithm>

MemoScrollBar::MemoScrollBar(QScrollBar& bar, QWidget& viewport, MemoView& view, Guard guard)
    : bar_(bar), viewport_(viewport), view_(view), guard_(std::move(guard)) {
    actions_ = QObject::connect(&bar, &QAbstractSlider::actionTriggered, &viewport,
                                [this](int action) { guard_([&] { Act(action); }); });
    moves_ = QObject::connect(&bar, &QAbstractSlider::valueChanged, &viewport,
                              [this](int value) { guard_([&] { Moved(value); }); });
}

// The lambdas hold this, and Qt drops the connections by itself only when the bar or the viewport
// dies.
MemoScrollBar::~MemoScrollBar() {
    QObject::disconnect(actions_);
    QObject::disconnect(moves_);
}

void MemoScrollBar::Sync() {
    const MemoView::ScrollBar state = view_.ScrollBarState();
    // Set before the range: a smaller maximum can clamp the old value and emit valueChanged.
    syncing_ = true;
    bar_.setRange(0, state.maximum);
    bar_.setPageStep(state.pageStep);
    // Bytes per row, at least 1: a page step of 20 over 30 rows divides to 0.
    bar_.setSingleStep(std::max(1, state.pageStep / view_.VisibleRows()));
    bar_.setValue(state.value);
    syncing_ = false;
}

// Runs before the bar moves: the rows scrolled decide where it goes.
void MemoScrollBar::Act(int action) {
    // One row of the old page stays in sight: 30 visible rows page by 29.
    const int page = std::max(1, view_.VisibleRows() - 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        view_.ScrollRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        view_.ScrollRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        view_.ScrollRows(page);
        break;
    case QAbstractSlider::SliderPageStepSub:
        view_.ScrollRows(-page);
        break;
    // A drag, among others, is left to valueChanged and Moved.
    default:
        return;
    }
    syncing_ = true;
    // Qt takes the bar's value from the slider position once this signal returns, so the position
    // it had worked out is replaced here.
    bar_.setSliderPosition(view_.ScrollBarState().value);
    syncing_ = false;
    viewport_.update();
}

void MemoScrollBar::Moved(int value) {
    if (syncing_)
        return;
    view_.ScrollToBarValue(value);
    viewport_.update();
}
