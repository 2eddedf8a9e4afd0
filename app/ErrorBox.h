#pragma once

#include <QMessageBox>

// The box that shows a failure: stop icon, one OK button, application-modal.
// It opens centred on the monitor of the window it belongs to, also when
// nothing is active at that moment (right after a file dialog closes), and
// its caption is exactly the one given, empty included.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(QWidget* owner, const QString& text, const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
};
