#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

// Icons and types for a file dialog's list, told from each entry's kind and
// name alone. Qt's own provider reads the start of every listed file to
// tell its type, on the thread the user sees: a file whose read waits for
// ever (/proc/kmsg, a trace pipe) would stop the dialog, and a folder of
// many files would be read through before the next key.
class NameOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeDatabase types_;
};
