/*
 * Turns mouse events into selections in the host. Press and DoubleClick both end in Begin, which
 * sets the selection unit and remembers the range first picked. Move and the auto-scroll timer
 * then call Extend, which selects from that range to the unit under the pointer. Release ends the
 * drag and stops the timer.
 */
#include "document/input/MemoMouse.h"

#include "document/input/MemoHost.h"
#include "document/input/MemoMotion.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int AutoScrollMilliseconds = 50;
} // namespace

std::pair<qsizetype, qsizetype> MemoMouse::UnitAround(qsizetype pos) const {
    switch (unit_) {
    case Unit::Word:
        return memo_.Motion().WordAround(pos);
    case Unit::Line:
        return memo_.Motion().LineAround(pos);
    case Unit::Character:
        break;
    }
    return {pos, pos};
}

void MemoMouse::Press(const QMouseEvent& event) {
    const QPoint point = event.position().toPoint();
    if (event.button() == Qt::MiddleButton) {
        memo_.PastePrimaryAt(memo_.PosAt(point));
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    // The third click arrives as a plain press, so it is told by its time and distance from the
    // last double-click.
    const bool triple = sinceDoubleClick_.isValid() &&
                        sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
                        (point - doubleClickPoint_).manhattanLength() <=
                            QApplication::styleHints()->startDragDistance();
    // One double-click serves one press only: a fourth quick click starts over as a single click.
    sinceDoubleClick_.invalidate();
    Begin(point, triple ? Unit::Line : Unit::Character,
          !triple && (event.modifiers() & Qt::ShiftModifier));
}

void MemoMouse::DoubleClick(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton)
        return;
    sinceDoubleClick_.start();
    doubleClickPoint_ = event.position().toPoint();
    Begin(doubleClickPoint_, Unit::Word, false);
}

void MemoMouse::Begin(QPoint point, Unit unit, bool extend) {
    unit_ = unit;
    dragging_ = true;
    // Up and Down go on from the click's column, not from an earlier one.
    memo_.Motion().ForgetColumn();
    last_ = point;
    const qsizetype pos = memo_.PosAt(point);
    // The old anchor becomes an empty first range, so a drag that follows can pass it in both
    // directions.
    if (extend) {
        unitStart_ = unitEnd_ = memo_.Selection().anchor;
        memo_.Select(memo_.Selection().anchor, pos);
        return;
    }
    std::tie(unitStart_, unitEnd_) = UnitAround(pos);
    memo_.Select(unitStart_, unitEnd_);
}

// Past the top or bottom the selection reaches the edge row; auto-scroll
// brings in more.
void MemoMouse::Extend(QPoint point) {
    // The inner max keeps the bounds in order for a viewport of height 0, which std::clamp
    // requires.
    point.setY(std::clamp(point.y(), 0, std::max(0, memo_.Viewport().height() - 1)));
    const qsizetype pos = memo_.PosAt(point);
    const auto [start, end] = UnitAround(pos);
    // The first unit stays selected whichever way the drag goes, so the anchor changes ends. With
    // 10 to 15 picked first, a pointer in the word 3 to 7 selects from 15 to 3, and one in 20 to
    // 25 from 10 to 25.
    if (pos < unitStart_)
        memo_.Select(unitEnd_, start);
    else
        memo_.Select(unitStart_, std::max(end, unitEnd_));
}

void MemoMouse::Move(const QMouseEvent& event) {
    if (!dragging_ || !(event.buttons() & Qt::LeftButton))
        return;
    last_ = event.position().toPoint();
    Extend(last_);
    FollowEdges(last_);
}

void MemoMouse::FollowEdges(QPoint point) {
    const bool outside = point.y() < 0 || point.y() >= memo_.Viewport().height();
    // A running timer is left alone, since a restart on each move would keep putting its tick off.
    if (outside && !autoScroll_.isActive())
        autoScroll_.start(AutoScrollMilliseconds, this);
    else if (!outside)
        autoScroll_.stop();
}

void MemoMouse::Release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    autoScroll_.stop();
    memo_.SelectionSettled();
}

void MemoMouse::timerEvent(QTimerEvent* event) {
    if (event->timerId() != autoScroll_.timerId())
        return QObject::timerEvent(event);
    const int height = memo_.Viewport().height();
    const int beyond = last_.y() < 0 ? last_.y() : last_.y() - height + 1;
    // Scrolling speeds up with distance: at height 200 and rows of 20, y = 245 gives beyond = 46
    // and 3 rows.
    const int rows = 1 + std::abs(beyond) / memo_.RowHeight();
    memo_.ScrollRows(beyond < 0 ? -rows : rows);
    // A pointer held still sends no moves, so the selection is brought up to the newly scrolled
    // rows here.
    Extend(last_);
}
