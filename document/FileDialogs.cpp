#include "document/FileDialogs.h"

#include <QFileDialog>

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
    const QString name = IsSaveDialog() ? QFileDialog::getSaveFileName(owner_, {}, fileName_)
                                        : QFileDialog::getOpenFileName(owner_, {}, fileName_);
    if (name.isEmpty())
        return false;
    fileName_ = name;
    return true;
}
