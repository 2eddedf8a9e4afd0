#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The open dialog: asks for the name of a file, all files listed, no file
// types, and accepts a name that does not exist (the load reports it). It
// remembers the last full path confirmed in it and offers it next time.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* owner);

    // Shows the dialog application-modally. True when the user confirmed a
    // name; false on cancel or failure, and then nothing has changed.
    bool Execute();
    // The full path last confirmed; empty before the first.
    const QString& FileName() const { return fileName_; }

protected:
    virtual bool IsSaveDialog() const { return false; }

private:
    QWidget* owner_;
    QString fileName_;
};

// The save dialog: as the open dialog, but asks nothing when the file exists
// and adds no extension to the name typed.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSaveDialog() const override { return true; }
};
