#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

// The text area's vertical bar. Its range counts bytes, so a typed key moves
// its maximum by one while the slider stays on the same pixels; Qt would
// paint the whole bar again for that, its tall groove filled on a helper
// thread. It repaints only when what it shows changes, and when only the
// slider moved, only where the slider was and is.
class MemoBarWidget final : public QScrollBar {
public:
    MemoBarWidget() : QScrollBar(Qt::Vertical) {}

protected:
    void sliderChange(SliderChange change) override;

private:
    // What the style draws the bar from, beside its size and palette.
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        QStyle::State state;
        QStyle::SubControls active;

        bool operator==(const Look&) const = default;
    };
    Look Current() const;

    Look shown_;
    bool known_ = false;
};
