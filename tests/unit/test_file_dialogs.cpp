#include "document/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// What the dialog showed when it opened.
struct Shown {
    QString name;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    Qt::WindowModality modality = Qt::NonModal;
    bool fileTypesVisible = true;
    bool askedToOverwrite = false;
    bool stillOpenAfterAnswer = false;
    bool active = false;
};

// Runs the dialog; once it shows, answers it: with `name` typed and
// confirmed, or cancelled when `name` is null.
Shown Answer(TOpenDialog& dialog, const QString& name, bool& result) {
    Shown shown;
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
        edit->setFocus();
        shown.active = QTest::qWaitForWindowActive(open);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        shown.stillOpenAfterAnswer = open->isVisible();
        if (shown.stillOpenAfterAnswer)
            open->reject();
    });
    result = dialog.Execute();
    return shown;
}
} // namespace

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

private:
    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QMainWindow> window_;
    QLineEdit* focused_ = nullptr;
};

// The dialog keeps its history in the user's settings; keep the user's own
// out of the tests.
void FileDialogsTest::initTestCase() {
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
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void FileDialogsTest::cleanup() {
    window_.reset();
}

void FileDialogsTest::first_run_offers_no_name_and_cancel_answers_false() {
    TOpenDialog dialog(window_.get());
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
    QFile(dir_->filePath("first.txt")).open(QIODevice::WriteOnly);
    TOpenDialog dialog(window_.get());
    bool result = false;
    Answer(dialog, dir_->filePath("first.txt"), result);
    QVERIFY(result);
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));

    Shown shown = Answer(dialog, QString(), result);
    QVERIFY(!result);
    QCOMPARE(shown.name, QStringLiteral("first.txt"));
    QCOMPARE(shown.directory, dir_->path());
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));

    shown = Answer(dialog, QStringLiteral("first.txt"), result);
    QVERIFY(result);
    QCOMPARE(dialog.FileName(), dir_->filePath("first.txt"));
}

void FileDialogsTest::open_accepts_a_missing_file() {
    TOpenDialog dialog(window_.get());
    bool result = false;
    const Shown shown = Answer(dialog, dir_->filePath("not there"), result);
    QVERIFY(result);
    QVERIFY(shown.active);
    QVERIFY(!shown.stillOpenAfterAnswer);
    QCOMPARE(dialog.FileName(), dir_->filePath("not there"));
}

void FileDialogsTest::save_replaces_without_asking_and_adds_no_extension() {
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
    QTRY_COMPARE(QApplication::focusWidget(), focused_);
    Answer(dialog, dir_->filePath("x"), result);
    QTRY_COMPARE(QApplication::focusWidget(), focused_);
}

QTEST_MAIN(FileDialogsTest)
#include "test_file_dialogs.moc"
