#pragma once

#include <QMetaObject>

class MemoView;
class TMemo;

// The text area's vertical scroll bar. Its range counts bytes, so it needs
// no rows of lines that are not visible; its arrows and page clicks scroll
// by rows, dragging it jumps to the row at that byte.
class MemoScrollBar {
public:
    MemoScrollBar(TMemo& memo, MemoView& view);
    ~MemoScrollBar();
    MemoScrollBar(const MemoScrollBar&) = delete;
    MemoScrollBar& operator=(const MemoScrollBar&) = delete;

    // Shows the view's current place and range.
    void Sync();

private:
    void Act(int action);
    void Moved(int value);

    TMemo& memo_;
    MemoView& view_;
    bool syncing_ = false;
    QMetaObject::Connection actions_;
    QMetaObject::Connection moves_;
};
