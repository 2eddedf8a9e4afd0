#include "app/ErrorBox.h"

#include "app/WindowNames.h"

#include <QShowEvent>

ErrorBox::ErrorBox(QWidget* owner, const QString& text, const QString& caption)
    : QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner) {
    setWindowModality(Qt::ApplicationModal);
    setTextFormat(Qt::PlainText);
}

void ErrorBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    // The window exists now and Qt has written its caption, with the
    // application name in place of an empty one.
    SetCaption(this, windowTitle());
}
