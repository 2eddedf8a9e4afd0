#pragma once

#include <QAbstractButton>
#include <QWidget>

class QAction;
class TImageList;

// One button of the tool bar: an image on a raised button, or an empty
// separator gap. It never takes the keyboard focus, so a click leaves the
// focus where it was.
class TToolButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int imageIndex READ ImageIndex WRITE setImageIndex)
    Q_PROPERTY(ButtonStyle buttonStyle READ Style WRITE setButtonStyle)
public:
    enum ButtonStyle { tbsButton, tbsSeparator };
    Q_ENUM(ButtonStyle)

    static constexpr QSize ButtonSize{23, 22};
    static constexpr int SeparatorWidth = 8;

    explicit TToolButton(QWidget* parent = nullptr);

    int ImageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    ButtonStyle Style() const { return style_; }
    void setButtonStyle(ButtonStyle style);
    // Screen readers name the button after the menu item whose command it
    // runs, since its own caption is never shown.
    void NameAfter(const QAction* item);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The second press of a double click is a press too, so a double click
    // makes two clicks.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DrawImage(QPainter& painter) const;

    int imageIndex_ = -1;
    ButtonStyle style_ = tbsButton;
};

// The strip along the top of the window that holds the tool buttons: a fixed
// height with an etched top edge, its buttons in rows from the left; rows
// after the first lie below the fixed height and stay hidden.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int FixedHeight = 29;
    static constexpr int EdgeHeight = 2;
    // Where the first row starts within the area below the edge.
    static constexpr int ButtonTop = 2;

    explicit TToolBar(QWidget* parent = nullptr);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);

    // Places the buttons in rows that wrap at the bar's width.
    void ArrangeButtons();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TImageList* images_ = nullptr;
};
