#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The open dialog: asks for a file name, remembering the last one confirmed.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* owner);

    // True when the user confirmed a name, false on cancel or failure.
    bool Execute();
    const QString& FileName() const { return fileName_; }

protected:
    virtual bool IsSaveDialog() const { return false; }

private:
    QWidget* owner_;
    QString fileName_;
};

class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSaveDialog() const override { return true; }
};
