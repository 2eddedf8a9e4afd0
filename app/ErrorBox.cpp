#include "app/ErrorBox.h"

#include "app/WindowNames.h"

#include <QScreen>
#include <QShowEvent>

ErrorBox::ErrorBox(QWidget* owner, const QString& text, const QString& caption)
    : QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner) {
    setWindowModality(Qt::ApplicationModal);
    setTextFormat(Qt::PlainText);
}

void ErrorBox::showEvent(QShowEvent* event) {
    // Sizes the box to its text first.
    QMessageBox::showEvent(event);
    // The window exists now and Qt has written its caption, with the
    // application name in place of an empty one.
    SetCaption(this, windowTitle());
    // Placed when the program shows it, not again when the window system
    // shows it back.
    if (event->spontaneous())
        return;
    if (QWidget* owner = parentWidget())
        if (QScreen* screen = owner->window()->screen())
            move(screen->availableGeometry().center() - rect().center());
}
