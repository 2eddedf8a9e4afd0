#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

class MemoHost;
class QMouseEvent;

// Selecting with the mouse: click, Shift+click, drag with auto-scroll past
// the edges, double-click for words and triple-click for lines (dragging on
// extends by the same unit), middle-click to paste the primary selection.
class MemoMouse : public QObject {
public:
    explicit MemoMouse(MemoHost& memo) : memo_(memo) {}

    void Press(const QMouseEvent& event);
    void DoubleClick(const QMouseEvent& event);
    void Move(const QMouseEvent& event);
    void Release(const QMouseEvent& event);
    bool Dragging() const { return dragging_; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Unit { Character, Word, Line };
    std::pair<qsizetype, qsizetype> UnitAround(qsizetype pos) const;
    void Begin(QPoint point, Unit unit, bool extend);
    void Extend(QPoint point);
    void FollowEdges(QPoint point);

    MemoHost& memo_;
    Unit unit_ = Unit::Character;
    qsizetype unitStart_ = 0;
    qsizetype unitEnd_ = 0;
    bool dragging_ = false;
    QPoint last_;
    QBasicTimer autoScroll_;
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickPoint_;
};
