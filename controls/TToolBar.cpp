/*
 * Lays out and paints a tool bar whose buttons are its direct children. A button stores only an
 * image index and fetches the picture from its parent bar's list when it paints. Placement goes
 * the other way: ArrangeButtons takes each button's sizeHint and sets its geometry, after the
 * bar's own events or when a button changes style.
 */
#include "controls/TToolBar.h"

#include "controls/AccessKeys.h"
#include "controls/TImageList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// A separator is a gap, not a button: it has nothing to press. Buttons keep
// Qt's own face for buttons.
QAccessibleInterface* AccessibleOf(const QString& className, QObject* object) {
    // The name check is what makes the cast below valid. A null result lets Qt go on to its own
    // interfaces.
    if (className != QLatin1String("TToolButton"))
        return nullptr;
    auto* button = static_cast<TToolButton*>(object);
    if (button->Style() != TToolButton::tbsSeparator)
        return nullptr;
    return new QAccessibleWidget(button, QAccessible::Separator);
}
} // namespace

TToolButton::TToolButton(QWidget* parent) : QAbstractButton(parent) {
    // The static initialiser runs once, with the first button made, however many follow.
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleOf);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TToolButton::setImageIndex(int index) {
    imageIndex_ = index;
    update();
}

void TToolButton::setButtonStyle(ButtonStyle style) {
    style_ = style;
    // Mouse events over a gap go to the bar beneath; turning back into a button clears this again.
    setAttribute(Qt::WA_TransparentForMouseEvents, style == tbsSeparator);
    updateGeometry();
    if (auto* bar = qobject_cast<TToolBar*>(parentWidget()))
        bar->ArrangeButtons();
    update();
}

void TToolButton::NameAfter(const QAction* item) {
    // Runs once now and again at each change of the item, so "&Open" is read as "Open". With this
    // as the context, the connection ends with the button.
    const auto name = [this, item] { setAccessibleName(WithoutAccessKey(item->text())); };
    name();
    connect(item, &QAction::changed, this, name);
}

QSize TToolButton::sizeHint() const {
    return style_ == tbsSeparator ? QSize(SeparatorWidth, ButtonSize.height()) : ButtonSize;
}

void TToolButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TToolButton::paintEvent(QPaintEvent*) {
    if (style_ == tbsSeparator)
        return;
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    DrawImage(painter);
}

// Centred; pushed one pixel down and right while the button is down.
void TToolButton::DrawImage(QPainter& painter) const {
    const auto* bar = qobject_cast<const TToolBar*>(parentWidget());
    if (!bar || !bar->Images())
        return;
    const QPixmap image = bar->Images()->Image(imageIndex_);
    if (image.isNull())
        return;
    const QSize size = image.deviceIndependentSize().toSize();
    // A 16 x 16 image on a 23 x 22 button lands at (3, 3), or at (4, 4) while pressed.
    QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    if (isDown())
        topLeft += QPoint(1, 1);
    painter.drawPixmap(QRect(topLeft, size), image);
}

TToolBar::TToolBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(FixedHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void TToolBar::SetImages(TImageList* images) {
    images_ = images;
    // The buttons look the list up as they paint, so a repaint is all they need.
    for (QWidget* button : findChildren<TToolButton*>(Qt::FindDirectChildrenOnly))
        button->update();
}

void TToolBar::ArrangeButtons() {
    int left = 0;
    int top = EdgeHeight + ButtonTop;
    for (TToolButton* button : findChildren<TToolButton*>(Qt::FindDirectChildrenOnly)) {
        const QSize size = button->sizeHint();
        // Only a row that already holds something wraps, so a button wider than the bar leaves no
        // empty row. At width 100 four buttons end at 92, and a fifth would reach 115 and wraps.
        if (left > 0 && left + size.width() > width()) {
            left = 0;
            top += TToolButton::ButtonSize.height();
        }
        const QRect place(QPoint(left, top), size);
        button->setGeometry(place);
        // The first row covers 4 to 25 and fits the height of 29; the second would end at 47 and
        // is hidden. isVisibleTo works even before the bar itself is shown.
        const bool fits = place.bottom() < height();
        if (button->isVisibleTo(this) != fits)
            button->setVisible(fits);
        left += size.width();
    }
}

bool TToolBar::event(QEvent* event) {
    // The base class goes first, so that the buttons are placed after it has dealt with the event.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Show:
        ArrangeButtons();
        break;
    default:
        break;
    }
    return handled;
}

// An etched line along the top: a shadow line over a highlight line.
void TToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.fillRect(0, 0, width(), 1, palette().dark());
    painter.fillRect(0, 1, width(), 1, palette().light());
}
