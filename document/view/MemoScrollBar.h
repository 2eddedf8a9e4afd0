#pragma once

#include <QMetaObject>
#include <functional>

class MemoView;
class QScrollBar;
class QWidget;

// The text area's vertical scroll bar. Its range counts bytes, so it needs
// no rows of lines that are not visible; its arrows and page clicks scroll
// by rows, dragging it jumps to the row at that byte.
class MemoScrollBar {
public:
    // Runs the bar's work so that a failure never unwinds through Qt.
    using Guard = std::function<void(const std::function<void()>& work)>;

    // The bar moves the view and repaints the viewport it is drawn in.
    MemoScrollBar(QScrollBar& bar, QWidget& viewport, MemoView& view, Guard guard);
    ~MemoScrollBar();
    MemoScrollBar(const MemoScrollBar&) = delete;
    MemoScrollBar& operator=(const MemoScrollBar&) = delete;

    // Shows the view's current place and range.
    void Sync();

private:
    void Act(int action);
    void Moved(int value);

    QScrollBar& bar_;
    QWidget& viewport_;
    MemoView& view_;
    Guard guard_;
    bool syncing_ = false;
    QMetaObject::Connection actions_;
    QMetaObject::Connection moves_;
};
