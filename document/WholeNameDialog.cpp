#include "document/WholeNameDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

// The accept button is made anew with the mode, so the mode comes first.
WholeNameDialog::WholeNameDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(mode);
    edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        button_ =
            buttons->button(mode == AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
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
    if (QFileInfo(path).isDir()) {
        setDirectory(path);
        edit_->clear();
        return;
    }
    chosen_ = path;
    QDialog::accept();
}

// Qt greys the button out whenever it finds no name in the text.
bool WholeNameDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ && event->type() == QEvent::EnabledChange)
        KeepButtonForQuotedName();
    return QFileDialog::eventFilter(watched, event);
}

QString WholeNameDialog::QuotedPath() const {
    if (!edit_)
        return QString();
    QString text = edit_->text();
    if (!text.contains(u'"'))
        return QString();
    if (text == u'~' || text.startsWith(QLatin1String("~/")))
        text.replace(0, 1, QDir::homePath());
    return directory().absoluteFilePath(text);
}

void WholeNameDialog::KeepButtonForQuotedName() {
    if (button_ && !button_->isEnabled() && !QuotedPath().isEmpty())
        button_->setEnabled(true);
}
