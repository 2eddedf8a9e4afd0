#pragma once

#include <QObject>
#include <QPixmap>
#include <QVector>

// The sixteen 16 x 16 tool bar images, with transparent backgrounds, in the
// order the buttons refer to them by index.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner);

    qsizetype Count() const { return images_.size(); }
    // A null pixmap for an index outside the list.
    QPixmap Image(qsizetype index) const;

private:
    QVector<QPixmap> images_;
};
