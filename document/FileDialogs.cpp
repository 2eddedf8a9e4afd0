#include "document/FileDialogs.h"

#include "document/NameOnlyIcons.h"
#include "document/WholeNameDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
// Puts a dialog centred across and a third of the way down the full bounds
// of a monitor, frame included. The window manager's frame becomes known
// some time after the dialog is mapped, and the manager may place the dialog
// on its own meanwhile, so for a moment after it shows the place is checked
// again and again and mended where it differs.
class DialogPlacement : public QObject {
public:
    DialogPlacement(QWidget* dialog, const QScreen* screen) : dialog_(dialog), screen_(screen) {
        dialog_->installEventFilter(this);
        check_.setInterval(CheckMs);
        connect(&check_, &QTimer::timeout, this, [this] {
            if (shown_.elapsed() > SettlingMs)
                check_.stop();
            Place();
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            shown_.start();
            check_.start();
            Place();
        }
        return false;
    }

private:
    static constexpr int CheckMs = 50;
    static constexpr qint64 SettlingMs = 1500;

    void Place() {
        const QRect monitor = screen_->geometry();
        const QRect frame = dialog_->frameGeometry();
        const QPoint place(monitor.left() + (monitor.width() - frame.width()) / 2,
                           monitor.top() + (monitor.height() - frame.height()) / 3);
        if (frame.topLeft() != place)
            dialog_->move(place);
    }

    QWidget* dialog_;
    const QScreen* screen_;
    QElapsedTimer shown_;
    QTimer check_;
};

// Activates the window that was active and gives the focus back to where it
// was, however the dialog ends.
class FocusReturn {
public:
    FocusReturn() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    ~FocusReturn() {
        if (window_)
            window_->activateWindow();
        if (focus_)
            focus_->setFocus(Qt::ActiveWindowFocusReason);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// The monitor of the active window, else of the main window, else the first.
const QScreen* DialogScreen(const QWidget* owner) {
    const QWidget* form = QApplication::activeWindow();
    if (!form && owner)
        form = owner->window();
    return form ? form->screen() : QGuiApplication::primaryScreen();
}

// Without a filter there is nothing to choose, so the file type row goes.
void HideFileTypes(QFileDialog& dialog) {
    for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto* widget = dialog.findChild<QWidget*>(QLatin1String(name)))
            widget->hide();
}

// The dialog takes its name from the rows selected in its list before the
// typed text. As a path is typed it selects each folder on the way and lets
// go of it at the next letter, but only of rows its selection reports; while
// the model is still reading the folder around one, that folder's row is
// selected but not reported, so it stays, and counts once the folder is
// read. The dialog then takes that folder, its own, for the name: the
// button goes grey and Return only opens the folder. So as the name is
// typed, every other row lets go.
void FollowTypedName(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!edit || !list)
        return;
    QObject::connect(
        edit, &QLineEdit::textChanged, &dialog, [&dialog, edit, list](const QString& text) {
            if (!edit->hasFocus())
                return;
            const QString typed = QDir::cleanPath(dialog.directory().absoluteFilePath(text));
            QItemSelectionModel* selection = list->selectionModel();
            for (const QModelIndex& index : selection->selectedIndexes()) {
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (QDir::cleanPath(path) != typed)
                    selection->select(index,
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            }
        });
}
} // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

// Qt's own dialog is used rather than a desktop's native one: only it
// accepts a name that does not exist in open mode, takes its place from the
// program and behaves alike on every desktop.
bool TOpenDialog::Execute() {
    FocusReturn focusReturn;
    NameOnlyIcons icons;
    WholeNameDialog dialog(owner_,
                           IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setIconProvider(&icons);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setSizeGripEnabled(true);
    HideFileTypes(dialog);
    FollowTypedName(dialog);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    DialogPlacement placement(&dialog, DialogScreen(owner_));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString name = dialog.ChosenPath();
    if (name.isEmpty())
        return false;
    fileName_ = name;
    return true;
}
