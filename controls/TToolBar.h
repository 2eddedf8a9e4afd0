#pragma once

#include <QAbstractButton>
#include <QWidget>

class TImageList;

// One button of the tool bar: an image, or an empty separator gap.
class TToolButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int imageIndex READ ImageIndex WRITE setImageIndex)
    Q_PROPERTY(ButtonStyle buttonStyle READ Style WRITE setButtonStyle)
public:
    enum ButtonStyle { tbsButton, tbsSeparator };
    Q_ENUM(ButtonStyle)

    explicit TToolButton(QWidget* parent = nullptr);

    int ImageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    ButtonStyle Style() const { return style_; }
    void setButtonStyle(ButtonStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int imageIndex_ = -1;
    ButtonStyle style_ = tbsButton;
};

// The strip along the top of the window that holds the tool buttons.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);

private:
    TImageList* images_ = nullptr;
};
