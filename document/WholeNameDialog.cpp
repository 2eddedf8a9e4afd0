/*
 * Confirms a file by one of two routes: Qt's own, or a path stored in chosen_ that closes the
 * dialog past Qt's parsing of the name. The second serves typed names with a double quote, through
 * accept, and rows that ByteNamesModel marks, through the event filter. ChosenPath hides the
 * difference from the caller.
 */
#include "document/WholeNameDialog.h"

#include "document/ByteNamesModel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

// The accept button is made anew with the mode, so the mode comes first.
WholeNameDialog::WholeNameDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent) {
    // The widgets looked up by name below exist only in Qt's own dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(mode);
    edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        button_ =
            buttons->button(mode == AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    rows_ = new ByteNamesModel(this);
    setProxyModel(rows_);
    for (const char* name : {"listView", "treeView"})
        if (auto* view = findChild<QAbstractItemView*>(QLatin1String(name))) {
            views_ << view;
            view->installEventFilter(this);
            // Key presses reach the view itself but mouse events its viewport, so both are
            // watched.
            view->viewport()->installEventFilter(this);
        }
    // The views are already watched by now, so picking a marked row works even without these two
    // widgets.
    if (!edit_ || !button_)
        return;
    button_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &WholeNameDialog::KeepButtonForQuotedName);
}

QString WholeNameDialog::ChosenPath() const {
    if (!chosen_.isEmpty())
        return chosen_;
    const QStringList names = selectedFiles();
    return names.isEmpty() ? QString() : names.first();
}

void WholeNameDialog::accept() {
    const QString path = QuotedPath();
    if (path.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // A folder is entered and the dialog stays open, as a folder is no file to return.
    if (QFileInfo(path).isDir()) {
        setDirectory(path);
        edit_->clear();
        return;
    }
    chosen_ = path;
    // Skips QFileDialog::accept, which would split the text at its quotes.
    QDialog::accept();
}

// Qt greys the button out whenever it finds no name in the text.
bool WholeNameDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ && event->type() == QEvent::EnabledChange)
        KeepButtonForQuotedName();
    for (QAbstractItemView* view : std::as_const(views_)) {
        // The event's position is relative to the viewport, as indexAt expects; returning true
        // keeps Qt from handling the double click too.
        if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick &&
            TakeByteName(view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint())))
            return true;
        if (watched == view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                TakeByteName(view->currentIndex()))
                return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

bool WholeNameDialog::TakeByteName(const QModelIndex& index) {
    if (!rows_->IsByteName(index))
        return false;
    chosen_ = index.data(QFileSystemModel::FilePathRole).toString();
    QDialog::accept();
    return true;
}

QString WholeNameDialog::QuotedPath() const {
    if (!edit_)
        return QString();
    QString text = edit_->text();
    if (!text.contains(u'"'))
        return QString();
    // Qt's paths do not expand the tilde, so ~/a"b becomes the home folder followed by /a"b.
    if (text == u'~' || text.startsWith(QLatin1String("~/")))
        text.replace(0, 1, QDir::homePath());
    // A relative name is taken from the folder on show; an absolute one stays as it is.
    return directory().absoluteFilePath(text);
}

void WholeNameDialog::KeepButtonForQuotedName() {
    // Enabling the button sends another EnabledChange through the event filter; the isEnabled test
    // ends that round.
    if (button_ && !button_->isEnabled() && !QuotedPath().isEmpty())
        button_->setEnabled(true);
}
