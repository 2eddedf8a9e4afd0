#include "controls/TToolBar.h"

#include <QPainter>

TToolButton::TToolButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TToolButton::setImageIndex(int index) {
    imageIndex_ = index;
    update();
}

void TToolButton::setButtonStyle(ButtonStyle style) {
    style_ = style;
    update();
}

void TToolButton::paintEvent(QPaintEvent*) {}

TToolBar::TToolBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(29);
    setFocusPolicy(Qt::NoFocus);
}

void TToolBar::SetImages(TImageList* images) {
    images_ = images;
    update();
}
