#pragma once

#include <QObject>
#include <QPixmap>
#include <QVector>

// The sixteen 16 x 16 tool bar images, with transparent backgrounds.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner);

    qsizetype Count() const { return images_.size(); }
    QPixmap Image(qsizetype index) const;

private:
    QVector<QPixmap> images_;
};
