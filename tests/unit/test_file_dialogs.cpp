/*
 * Drives the modal open and save dialogs with real key presses, clicks and focus changes, and
 * checks what they answer, list and remember. Execute blocks in an event loop, so each helper
 * first queues a zero timer whose lambda finds the dialog as the active modal widget, acts on it
 * and closes it. The lambda fills a struct that the helper returns once Execute has ended, and the
 * tests do their checks on that struct. Each test row gets a new temporary folder and an active
 * main window, while the settings folder lasts for the whole run.
 */
#include "document/FileDialogs.h"
#include "document/files/NativeNames.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What the dialog showed when it opened.
struct Shown {
    // Read before anything is typed, so it is the name the dialog offers by itself.
    QString name;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    Qt::WindowModality modality = Qt::NonModal;
    // Starts true so that a run in which the dialog was never found fails the tests that expect
    // the box to be hidden.
    bool fileTypesVisible = true;
    bool askedToOverwrite = false;
    // True when Return did not close the dialog, which Answer then cancels itself.
    bool stillOpenAfterAnswer = false;
    bool active = false;
};

// Runs the dialog; once it shows, answers it: with `name` typed and
// confirmed, or cancelled when `name` is null.
Shown Answer(TOpenDialog& dialog, const QString& name, bool& result) {
    Shown shown;
    // Queued before Execute, the lambda runs in the event loop that Execute starts. Execute cannot
    // return while the lambda is on the stack above it, so capturing the locals by reference
    // holds.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open)
            return;
        auto* edit = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        shown.name = edit->text();
        shown.directory = open->directory().absolutePath();
        shown.acceptMode = open->acceptMode();
        shown.modality = open->windowModality();
        const auto* types = open->findChild<QWidget*>(QStringLiteral("fileTypeCombo"));
        shown.fileTypesVisible = types && types->isVisible();
        // Null and empty differ here: QString() cancels, while an empty string that is not null
        // would be typed and confirmed.
        if (name.isNull()) {
            open->reject();
            return;
        }
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.askedToOverwrite = true;
                box->reject();
            }
        });
        // Into the focused box, as typed, but without the completer's popup.
        open->activateWindow();
        // Keyboard focus takes effect only in an active window, and activation comes from the
        // window system, so the wait has to come before the key press. The outcome is kept in the
        // struct, as a QVERIFY in here would leave only the lambda.
        edit->setFocus();
        shown.active = QTest::qWaitForWindowActive(open);
        // Replaces the whole text, so a remembered name offered by the dialog does not mix with
        // the new one.
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        // A confirmed dialog is hidden by now, even though Execute has not returned yet. One that
        // is still visible must be rejected, or Execute would go on waiting.
        shown.stillOpenAfterAnswer = open->isVisible();
        if (shown.stillOpenAfterAnswer)
            open->reject();
    });
    result = dialog.Execute();
    return shown;
}

// How a name typed key by key went.
struct Typed {
    // True only if the window became active and the awaited folder was then reported as read.
    bool folderRead = false;
    // State of the Save or Open button after the last character and before Return.
    bool buttonEnabled = false;
    bool confirmed = false;
};

// Runs the dialog and types `path` into it key by key, through folders the
// dialog has not read yet; once the model has read the folder `around` the
// dialog's own, Return confirms the name.
Typed TypeThroughFolders(TOpenDialog& dialog, const QString& path, const QString& around) {
    Typed typed;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open)
            return;
        auto* edit = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The spy must exist before the first key: typing makes the model read folders, and a
        // directoryLoaded sent earlier would be missed and the wait would run out.
        QSignalSpy loaded(open->findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded);
        open->activateWindow();
        edit->setFocus();
        const bool active = QTest::qWaitForWindowActive(open);
        // With the offered name selected, the first key replaces it instead of adding to it.
        edit->selectAll();
        // Sends one key event per character, so the dialog sees each unfinished path on the way,
        // such as "/t" and "/tm" before "/tmp".
        QTest::keyClicks(edit, path);
        // Other folders may be reported first, so all signals caught so far are searched for
        // `around` instead of taking the first. An inactive window skips the wait, since the keys
        // may not have arrived.
        typed.folderRead = active && QTest::qWaitFor([&] {
                               return std::any_of(loaded.cbegin(), loaded.cend(),
                                                  [&](const QList<QVariant>& args) {
                                                      return args.at(0) == around;
                                                  });
                           });
        const auto* buttons = open->findChild<QDialogButtonBox*>();
        // Looked up by the dialog's mode, because a save dialog has a Save button where an open
        // dialog has Open. It is read before Return, which may close the dialog.
        typed.buttonEnabled =
            buttons
                ->button(open->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open)
                ->isEnabled();
        QTest::keyClick(edit, Qt::Key_Return);
        if (open->isVisible())
            open->reject();
    });
    typed.confirmed = dialog.Execute();
    return typed;
}

// The Type column of each named file in `folder`, as the dialog's list
// shows it once the folder is read; then the dialog is cancelled.
QStringList ListedTypes(TOpenDialog& dialog, const QString& folder, const QStringList& names) {
    QStringList types;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open)
            return;
        auto* model = open->findChild<QFileSystemModel*>();
        // Connected before setDirectory, so the signal for `folder` cannot come too early to be
        // counted.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        open->setDirectory(folder);
        const bool read = QTest::qWaitFor([&] {
            return std::any_of(loaded.cbegin(), loaded.cend(),
                               [&](const QList<QVariant>& args) { return args.at(0) == folder; });
        });
        // When the folder was not read in time, each name still gets an empty entry, so the
        // caller's comparison fails instead of looking at half-filled rows.
        for (const QString& name : names)
            types << (read ? model->type(model->index(folder + u'/' + name)) : QString());
        open->reject();
    });
    dialog.Execute();
    return types;
}

// How a row shown as `shown` in `folder` went: listed after the rows Qt
// lists, made current in the view, the rows sorted anew, then picked with
// Return or a double click.
struct Picked {
    // The texts of the rows in their order at the last look, before the rows are sorted anew.
    QStringList listed;
    // Whether the current row still showed the wanted name after the sort.
    bool stayedCurrent = false;
    bool confirmed = false;
};

// Works on the rows of the dialog's proxy model, which the views show, and not on the file system
// model below it. With no proxy model the dialog is cancelled and the result stays empty, which
// fails the caller's checks.
Picked PickListed(TOpenDialog& dialog, const QString& folder, const QString& shown,
                  bool doubleClick) {
    Picked picked;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        const QAbstractProxyModel* rows = open ? open->proxyModel() : nullptr;
        if (!rows) {
            if (open)
                open->reject();
            return;
        }
        open->setDirectory(folder);
        // A plain index goes stale when the model changes. It is used straight after the look that
        // found it, with no events handled in between.
        QModelIndex found;
        // Rows arrive while the model reads the folder, so the root and its rows are asked for
        // again at each look until `shown` turns up or the wait runs out.
        const bool listed = QTest::qWaitFor([&] {
            const QModelIndex parent =
                open->findChild<QAbstractItemView*>(QStringLiteral("listView"))->rootIndex();
            // Without this, each further look would add the same rows once more.
            picked.listed.clear();
            for (int row = 0; row < rows->rowCount(parent); ++row) {
                const QModelIndex index = rows->index(row, 0, parent);
                picked.listed << index.data().toString();
                if (picked.listed.last() == shown)
                    found = index;
            }
            return found.isValid();
        });
        // The dialog holds both a list and a tree, of which the current view mode shows one. Focus
        // and clicks must go to the visible one.
        QAbstractItemView* view = nullptr;
        for (const char* name : {"listView", "treeView"}) {
            auto* candidate = open->findChild<QAbstractItemView*>(QLatin1String(name));
            if (candidate->isVisible())
                view = candidate;
        }
        if (listed && view) {
            open->activateWindow();
            view->setFocus();
            view->setCurrentIndex(found);
            // The list sorts itself again as it learns more of the files.
            rows->sourceModel()->sort(0, Qt::DescendingOrder);
            // Compares the text and not the index, because the sort may move the row to another
            // place.
            picked.stayedCurrent = view->currentIndex().data().toString() == shown;
            // Both ways act on what is current after the sort, so a current row that was lost or
            // moved leads to a wrong pick. The click goes to the viewport because visualRect gives
            // its coordinates.
            if (doubleClick)
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                                   view->visualRect(view->currentIndex()).center());
            else
                QTest::keyClick(view, Qt::Key_Return);
        }
        if (open->isVisible())
            open->reject();
    });
    picked.confirmed = dialog.Execute();
    return picked;
}
} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the rows for
// the slot named without it, and init and cleanup run around each row.
class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void first_run_offers_no_name_and_cancel_answers_false();
    void remembers_the_last_confirmed_full_path();
    void open_accepts_a_missing_file();
    void save_replaces_without_asking_and_adds_no_extension();
    void dialogs_remember_separately();
    void focus_returns_to_where_it_was();
    void full_path_typed_through_unread_folders_is_confirmed_data();
    void full_path_typed_through_unread_folders_is_confirmed();
    void listed_types_come_from_names_alone();
    void a_name_with_quotes_is_taken_whole_data();
    void a_name_with_quotes_is_taken_whole();
    void a_name_that_does_not_decode_is_listed_and_keeps_its_bytes_data();
    void a_name_that_does_not_decode_is_listed_and_keeps_its_bytes();

private:
    // Lives as long as the test object, so the settings folder is there for all the dialogs made.
    QTemporaryDir config_;
    // Replaced by init, which deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QMainWindow> window_;
    // Owned by window_, so it may be used only between init and cleanup.
    QLineEdit* focused_ = nullptr;
};

// The dialog keeps its history in the user's settings; keep the user's own
// out of the tests.
void FileDialogsTest::initTestCase() {
    // Runs once before the first init, so it is set before a dialog is made.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void FileDialogsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<QMainWindow>();
    focused_ = new QLineEdit(window_.get());
    window_->setCentralWidget(focused_);
    window_->show();
    window_->activateWindow();
    focused_->setFocus();
    // QApplication::focusWidget is null while no window is active, so the focus test depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void FileDialogsTest::cleanup() {
    // The dialogs are locals of the tests and are gone before the window they were given is
    // deleted.
    window_.reset();
}

void FileDialogsTest::first_run_offers_no_name_and_cancel_answers_false() {
    TOpenDialog dialog(window_.get());
    // Starts as the opposite of what is expected, so the false below must come from Execute.
    bool result = true;
    const Shown shown = Answer(dialog, QString(), result);
    QVERIFY(!result);
    QCOMPARE(shown.name, QString());
    QCOMPARE(shown.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(shown.modality, Qt::ApplicationModal);
    QVERIFY(!shown.fileTypesVisible);
    QCOMPARE(dialog.FileName(), QString());
}

void FileDialogsTest::remembers_the_last_confirmed_full_path() {
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(dir_->filePath("first.txt")).open(QIODevice::WriteOnly);
    TOpenDialog dialog(window_.get());
    bool result = false;
    Answer(dialog, dir_->filePath("first.txt"), result);
    QVERIFY(result);
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));

    // The full path confirmed before comes back split into the folder and the bare name, and
    // cancelling leaves FileName as it was.
    Shown shown = Answer(dialog, QString(), result);
    QVERIFY(!result);
    QCOMPARE(shown.name, QStringLiteral("first.txt"));
    QCOMPARE(shown.directory, dir_->path());
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));

    // A bare name is taken from the folder the dialog opens in, here the remembered one, and gives
    // the full path again.
    shown = Answer(dialog, QStringLiteral("first.txt"), result);
    QVERIFY(result);
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));
}

void FileDialogsTest::open_accepts_a_missing_file() {
    TOpenDialog dialog(window_.get());
    bool result = false;
    const Shown shown = Answer(dialog, dir_->filePath("not there"), result);
    QVERIFY(result);
    // Shows that Return went to an active window, so the closed dialog was really confirmed by the
    // key.
    QVERIFY(shown.active);
    QVERIFY(!shown.stillOpenAfterAnswer);
    QCOMPARE(dialog.FileName(), dir_->filePath("not there"));
}

void FileDialogsTest::save_replaces_without_asking_and_adds_no_extension() {
    // The file has to exist, or there would be nothing to ask about.
    QFile(dir_->filePath("exists")).open(QIODevice::WriteOnly);
    TSaveDialog dialog(window_.get());
    bool result = false;
    Shown shown = Answer(dialog, dir_->filePath("exists"), result);
    QVERIFY(result);
    QCOMPARE(shown.acceptMode, QFileDialog::AcceptSave);
    QVERIFY(!shown.askedToOverwrite);
    QVERIFY(!shown.fileTypesVisible);
    shown = Answer(dialog, dir_->filePath("no-extension"), result);
    QVERIFY(result);
    QCOMPARE(dialog.FileName(), dir_->filePath("no-extension"));
}

void FileDialogsTest::dialogs_remember_separately() {
    TOpenDialog open(window_.get());
    TSaveDialog save(window_.get());
    bool result = false;
    Answer(open, dir_->filePath("opened"), result);
    const Shown shown = Answer(save, QString(), result);
    QCOMPARE(shown.name, QString());
    QCOMPARE(save.FileName(), QString());
}

void FileDialogsTest::focus_returns_to_where_it_was() {
    TSaveDialog dialog(window_.get());
    bool result = false;
    Answer(dialog, QString(), result);
    // Focus comes back through activation events that may arrive after Execute returns, so it is
    // polled. Both ways out of the dialog, cancel and confirm, are tried.
    QTRY_COMPARE(QApplication::focusWidget(), focused_);
    Answer(dialog, dir_->filePath("x"), result);
    QTRY_COMPARE(QApplication::focusWidget(), focused_);
}

void FileDialogsTest::full_path_typed_through_unread_folders_is_confirmed_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open") << false;
}

// The dialog opens in the folder of the name it remembers, another than
// the one before, and the full path of a file there is typed.
void FileDialogsTest::full_path_typed_through_unread_folders_is_confirmed() {
    QFETCH(bool, save);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("B")));
    const QString folder = dir_->filePath(QStringLiteral("B"));
    for (const char* name : {"saved", "long.txt"})
        QFile(folder + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly);
    std::unique_ptr<TOpenDialog> dialog = save ? std::make_unique<TSaveDialog>(window_.get())
                                               : std::make_unique<TOpenDialog>(window_.get());
    bool result = false;
    // Makes the dialog remember B, so the next run opens there. Typing "<dir>/B/long.txt" then
    // leads through "<dir>", the folder whose reading is awaited.
    Answer(*dialog, folder + QStringLiteral("/saved"), result);
    QVERIFY(result);
    const Typed typed =
        TypeThroughFolders(*dialog, folder + QStringLiteral("/long.txt"), dir_->path());
    // The three flags are checked in the order of the steps, so the first failure tells which step
    // went wrong.
    QVERIFY(typed.folderRead);
    QVERIFY(typed.buttonEnabled);
    QVERIFY(typed.confirmed);
    QCOMPARE(dialog->FileName(), folder + QStringLiteral("/long.txt"));
}

// What a file holds does not change the type listed, so listing a folder
// reads no file; a FIFO is not waited for.
void FileDialogsTest::listed_types_come_from_names_alone() {
    // The length is given because the bytes hold nulls, and the first would otherwise end the
    // array.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Each name is paired with content of another kind: "notes.txt" holds the PNG bytes and must
    // still be listed as text/plain. A name without a suffix gets the general type whatever it
    // holds.
    const struct {
        const char* name;
        QByteArray content;
        const char* type;
    } files[] = {{"notes.txt", png, "text/plain"},
                 {"picture.png", "plain words\n", "image/png"},
                 {"no-suffix", png, "application/octet-stream"}};
    QStringList names;
    QStringList expected;
    const QMimeDatabase types;
    for (const auto& file : files) {
        QFile made(dir_->filePath(QLatin1String(file.name)));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write(file.content);
        names << QLatin1String(file.name);
        // The column shows the type's description, which may be translated, so the expected text
        // is taken from Qt's own database.
        expected << types.mimeTypeForName(QLatin1String(file.type)).comment();
    }
    // Opening a FIFO for reading blocks until a writer comes, so a dialog that looked into files
    // would hang here. It is left out of `names`, as being in the folder is enough.
    QVERIFY(::mkfifo(QFile::encodeName(dir_->filePath("pipe")).constData(), 0600) == 0);
    for (const bool save : {false, true}) {
        std::unique_ptr<TOpenDialog> dialog = save ? std::make_unique<TSaveDialog>(window_.get())
                                                   : std::make_unique<TOpenDialog>(window_.get());
        QCOMPARE(ListedTypes(*dialog, dir_->path(), names), expected);
    }
}

void FileDialogsTest::a_name_with_quotes_is_taken_whole_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("full");
    // One, two or three quotes at the start, in the middle and at the end, and a quote alone. With
    // two dialogs and two ways of typing, the five names make 20 rows.
    const QString names[] = {QStringLiteral("a\"b.txt"), QStringLiteral("\"whole\".txt"),
                             QStringLiteral("it\"s \"fine\".txt"), QStringLiteral("end\""),
                             QStringLiteral("\"")};
    for (const bool save : {true, false})
        for (const QString& name : names)
            for (const bool full : {true, false})
                QTest::addRow("%s %s %s", save ? "save" : "open", qPrintable(name),
                              full ? "full" : "bare")
                    << save << name << full;
}

// The dialog's folder holds files named as the parts between the quotes,
// which it would otherwise take. A full name is typed in a dialog that
// opens in another folder, a bare one in a dialog that opens in its own.
void FileDialogsTest::a_name_with_quotes_is_taken_whole() {
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(bool, full);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("x")));
    const QString folder = dir_->filePath(QStringLiteral("x"));
    // For `it"s "fine".txt` the parts "s ", "fine" and ".txt" exist in both folders, so a name cut
    // at its quotes would find a real file wherever the dialog opens. "before" serves only to set
    // the starting folder.
    for (const QString& parent : {dir_->path(), folder})
        for (const char* part : {"b.txt", "whole", "s ", ".txt", "fine", "before"})
            QFile(parent + u'/' + QLatin1String(part)).open(QIODevice::WriteOnly);
    std::unique_ptr<TOpenDialog> dialog = save ? std::make_unique<TSaveDialog>(window_.get())
                                               : std::make_unique<TOpenDialog>(window_.get());
    bool result = false;
    Answer(*dialog, (full ? dir_->path() : folder) + QStringLiteral("/before"), result);
    QVERIFY(result);
    const Shown shown = Answer(*dialog, full ? folder + u'/' + name : name, result);
    QVERIFY(result);
    QVERIFY(!shown.stillOpenAfterAnswer);
    QCOMPARE(dialog->FileName(), folder + u'/' + name);
    // A third run, cancelled, shows that the name is offered again with its quotes neither escaped
    // nor cut.
    const Shown offered = Answer(*dialog, QString(), result);
    QCOMPARE(offered.name, name);
    QCOMPARE(offered.directory, folder);
}

void FileDialogsTest::a_name_that_does_not_decode_is_listed_and_keeps_its_bytes_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("doubleClick");
    for (const bool save : {true, false})
        for (const bool doubleClick : {false, true})
            QTest::addRow("%s, %s", save ? "save" : "open", doubleClick ? "double click" : "Return")
                << save << doubleClick;
}

void FileDialogsTest::a_name_that_does_not_decode_is_listed_and_keeps_its_bytes() {
    QFETCH(bool, save);
    QFETCH(bool, doubleClick);
    const QByteArray folder = QFile::encodeName(dir_->path());
    // Byte 0xe9 followed by a full stop is not valid UTF-8, so the file is made with the system
    // call from raw bytes. A failed open gives -1, on which close fails too, so one check covers
    // both.
    for (const char* name : {"/caf\xe9.txt", "/plain.txt"})
        QVERIFY(::close(::open((folder + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC,
                               0644)) == 0);
    const QString shown = QStringLiteral("caf") + QChar::ReplacementCharacter + ".txt";
    std::unique_ptr<TOpenDialog> dialog = save ? std::make_unique<TSaveDialog>(window_.get())
                                               : std::make_unique<TOpenDialog>(window_.get());
    const Picked picked = PickListed(*dialog, dir_->path(), shown, doubleClick);
    // Sorted by name, "caf" would come before "plain.txt"; it stands last because such rows follow
    // those Qt lists.
    QCOMPARE(picked.listed, QStringList({QStringLiteral("plain.txt"), shown}));
    QVERIFY(picked.stayedCurrent);
    QVERIFY(picked.confirmed);
    QCOMPARE(dialog->FileName(), dir_->filePath(shown));
    // Encoding the shown text would give the bytes of the replacement character and so name
    // another file. NativeName must lead back to the single byte 0xe9.
    QCOMPARE(NativeName(dialog->FileName()), folder + "/caf\xe9.txt");
}

QTEST_MAIN(FileDialogsTest)
#include "test_file_dialogs.moc"
