#include "document/view/MemoScrollBar.h"

#include "document/TMemo.h"
#include "document/view/MemoView.h"

#include <QScrollBar>
#include <algorithm>

MemoScrollBar::MemoScrollBar(TMemo& memo, MemoView& view) : memo_(memo), view_(view) {
    QScrollBar* bar = memo.verticalScrollBar();
    actions_ = QObject::connect(bar, &QAbstractSlider::actionTriggered, &memo,
                                [this](int action) { memo_.Guarded([&] { Act(action); }); });
    moves_ = QObject::connect(bar, &QAbstractSlider::valueChanged, &memo,
                              [this](int value) { memo_.Guarded([&] { Moved(value); }); });
}

MemoScrollBar::~MemoScrollBar() {
    QObject::disconnect(actions_);
    QObject::disconnect(moves_);
}

void MemoScrollBar::Sync() {
    const MemoView::ScrollBar state = view_.ScrollBarState();
    QScrollBar* bar = memo_.verticalScrollBar();
    syncing_ = true;
    bar->setRange(0, state.maximum);
    bar->setPageStep(state.pageStep);
    bar->setSingleStep(std::max(1, state.pageStep / view_.VisibleRows()));
    bar->setValue(state.value);
    syncing_ = false;
}

// Runs before the bar moves: the rows scrolled decide where it goes.
void MemoScrollBar::Act(int action) {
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
    default:
        return;
    }
    syncing_ = true;
    memo_.verticalScrollBar()->setSliderPosition(view_.ScrollBarState().value);
    syncing_ = false;
    memo_.viewport()->update();
}

void MemoScrollBar::Moved(int value) {
    if (syncing_)
        return;
    view_.ScrollToBarValue(value);
    memo_.viewport()->update();
}
