#pragma once

#include <QMessageBox>

// The box that shows a failure: stop icon, one OK button, application-modal.
// Its caption is exactly the one given, empty included.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(QWidget* owner, const QString& text, const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
};
