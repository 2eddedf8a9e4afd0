#include "controls/TImageList.h"

TImageList::TImageList(QObject* owner) : QObject(owner) {}

QPixmap TImageList::Image(qsizetype index) const {
    return index >= 0 && index < images_.size() ? images_[index] : QPixmap();
}
