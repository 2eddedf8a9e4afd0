#pragma once

#include <QFileDialog>
#include <QPointer>

class ByteNamesModel;
class QAbstractItemView;
class QLineEdit;
class QPushButton;

// Qt's file dialog reads a typed text with a double quote in it as a list
// of quoted names, "a" "b": it takes b.txt for a"b.txt, in its own folder,
// and will not take a name that ends in a quote. With one file at a time
// such a list has no use, so here a typed name is the one name it is,
// quotes and all. Its list shows the files whose names do not decode too,
// and one of them picked is the name taken.
class WholeNameDialog : public QFileDialog {
public:
    WholeNameDialog(QWidget* parent, AcceptMode mode);

    // The full path confirmed.
    QString ChosenPath() const;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The full path of a typed name that Qt would split; else empty.
    QString QuotedPath() const;
    void KeepButtonForQuotedName();
    // A row of a name that does not decode, opened by a double click or
    // Return, which Qt would take for the top of the file system.
    bool TakeByteName(const QModelIndex& index);

    ByteNamesModel* rows_ = nullptr;
    QList<QAbstractItemView*> views_;
    QLineEdit* edit_ = nullptr;
    QPointer<QPushButton> button_;
    QString chosen_;
};
