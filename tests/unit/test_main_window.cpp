// The main window: its components, layout, font, focus and the error box.
#include "Unit1.h"
#include "app/TApplication.h"
#include "document/Exceptions.h"

#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <vector>

namespace {
// What a message box showed, copied out while the box still exists.
struct ShownBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// While it lives, closes every message box with OK and tells what each showed.
class BoxAnswerer {
public:
    // A modal box runs an event loop of its own, and the timer goes on firing in it. That is how a
    // box can be answered while the code that opened it is still waiting.
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Recorded before the click, since the click closes the box.
            shown.push_back({box->windowTitle(), box->text(), box->icon(),
                             int(box->buttons().size()),
                             box->windowModality() == Qt::ApplicationModal});
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(20);
    }

    std::vector<ShownBox> shown;

private:
    QTimer timer_;
};
} // namespace

class MainWindow : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new window. It has to be active before the test starts, because
    // focusWidget() gives nothing useful while another window holds the focus.
    void init() {
        form_ = new TForm1;
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    void cleanup() { delete form_; }

    void componentsAndCaption() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form_->menuBar(), form_->MainMenu1);
        // The components are searched for by object name at any depth, so a component that exists
        // but was never named, or has another parent than the window's tree, fails here.
        const QStringList names = {"MainMenu1",   "ToolBar1",    "Memo1",       "Soubor1",
                                   "novy1",       "Otevrit1",    "Ulozit1",     "N1",
                                   "Konec1",      "Editace1",    "Koprovat1",   "Vyjmout1",
                                   "Vloit1",      "ToolButton1", "ToolButton2", "ToolButton3",
                                   "ToolButton4", "ToolButton5", "ToolButton6", "ToolButton7"};
        for (const QString& name : names)
            QVERIFY2(form_->findChild<QObject*>(name), qPrintable(name));
        QVERIFY(form_->N1->isSeparator());
        QVERIFY(form_->OpenDialog1 && form_->SaveDialog1 && form_->ImageList1);
    }

    void textAreaHasFocus() { QCOMPARE(QApplication::focusWidget(), form_->Memo1); }

    void fontIsDejaVuAtElevenPixels() {
        QCOMPARE(form_->font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(form_->font().pixelSize(), 11);
        QCOMPARE(form_->Memo1->font(), form_->font());
    }

    // The heights are 11 pixels at 96 per inch, scaled and rounded to the nearest: 120 gives 13.75
    // and so 14, 72 gives 8.25 and so 8. At 144 the result is 16.5, and the half goes up to 17.
    void fontHeightFollowsResolution_data() {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("height");
        QTest::newRow("96") << 96 << 11;
        QTest::newRow("120") << 120 << 14;
        QTest::newRow("144") << 144 << 17;
        QTest::newRow("72") << 72 << 8;
    }
    void fontHeightFollowsResolution() {
        QFETCH(int, pixelsPerInch);
        QFETCH(int, height);
        QCOMPARE(TForm1::FontHeightAt(pixelsPerInch), height);
    }

    void layoutFillsTheClientArea_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("stored") << QSize(1088, 751);
        QTest::newRow("small") << QSize(300, 200);
        QTest::newRow("wide") << QSize(1500, 400);
    }
    // The tool bar keeps its 29 pixels at the top and the text area takes all that is left, with
    // no gap and no scroll bar. Sizes are measured against the central widget, as the menu takes
    // its share of the window first.
    void layoutFillsTheClientArea() {
        QFETCH(QSize, size);
        form_->resize(size);
        QApplication::processEvents();
        const QRect client = form_->centralWidget()->geometry();
        QCOMPARE(form_->ToolBar1->geometry(), QRect(0, 0, client.width(), 29));
        QCOMPARE(form_->Memo1->geometry(), QRect(0, 29, client.width(), client.height() - 29));
        QVERIFY(!ClientScrollBar()->isVisible());
    }

    // When the client area is lower than the tool bar, the text area shrinks to nothing and the
    // window scrolls over the rest. At 20 pixels of client height the scroll range is 29 - 20 = 9.
    void lowClientAreaScrollsTheWindow() {
        const int menu = form_->MainMenu1->height();
        form_->resize(400, menu + 20);
        QApplication::processEvents();
        QVERIFY(ClientScrollBar()->isVisible());
        QCOMPARE(ClientScrollBar()->maximum(), 29 - form_->centralWidget()->height());
        QCOMPARE(form_->Memo1->height(), 0);
        QCOMPARE(form_->ToolBar1->height(), 29);

        // Growing again must undo all of it: the bar goes and the text area gets its height back.
        form_->resize(400, menu + 200);
        QApplication::processEvents();
        QVERIFY(!ClientScrollBar()->isVisible());
        QCOMPARE(form_->Memo1->height(), form_->centralWidget()->height() - 29);
    }

    // The box is shown, and closed, before the dispatch returns: the failure
    // is reported once and the program goes on.
    void failureShowsErrorBoxAndFocusReturns() {
        // Has to exist before the dispatch, or the modal box would wait for a user.
        BoxAnswerer answerer;
        bool raised = false;
        Application()->Dispatch([&] {
            raised = true;
            Raise<EFOpenError>(
                QStringLiteral("Cannot open file \"/x\". No such file or directory"));
        });
        QVERIFY(raised);
        QCOMPARE(answerer.shown.size(), size_t(1));
        const ShownBox& shown = answerer.shown.front();
        // The box adds the full stop; the exception was raised without one.
        QCOMPARE(shown.text, QStringLiteral("Cannot open file \"/x\". No such file or directory."));
        QCOMPARE(shown.caption, Application()->Title());
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.buttons, 1);
        QVERIFY(shown.modal);
        // The window system hands activation back in its own time, so this waits for it before the
        // focus is checked.
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(QApplication::focusWidget(), form_->Memo1);
    }

    // A standard exception that is not one of the program's own types must be caught as well, and
    // gets a readable text in place of its what().
    void foreignExceptionsAreReportedToo() {
        BoxAnswerer answerer;
        Application()->Dispatch([] { throw std::bad_alloc(); });
        QCOMPARE(answerer.shown.size(), size_t(1));
        QCOMPARE(answerer.shown.front().text, QStringLiteral("Out of memory."));
    }

    // The window hands the application's failure handler to its text area.
    void textAreaFailureReachesTheErrorBox() {
        BoxAnswerer answerer;
        // Raised without a message, the exception brings its own default text.
        form_->Memo1->Guarded([] { Raise<EWriteError>(); });
        QCOMPARE(answerer.shown.size(), size_t(1));
        QCOMPARE(answerer.shown.front().text, QStringLiteral("Stream write error."));
        QCOMPARE(answerer.shown.front().caption, Application()->Title());
    }

    // A text area outside the window has no handler: the failure is logged.
    void textAreaOnItsOwnLogsItsFailure() {
        BoxAnswerer answerer;
        TMemo memo;
        // Must be announced before the failure. The test fails if the message does not come, so
        // this is the check that it was logged; the log line has no full stop.
        QTest::ignoreMessage(QtWarningMsg, "TMemo: Stream write error");
        memo.Guarded([] { Raise<EWriteError>(); });
        QVERIFY(answerer.shown.empty());
    }

    // Last, as the program's one quit is spent here. Of exits posted in one
    // go the last sets the loop's code, so an exit of our own posted before
    // a request shows whether the request posted one too.
    void closeRequestKeepsWindowAndQuitsOnce() {
        // Posted before close(), this 9 would be the code of the loop if close() posted no exit.
        // The 0 below shows that it did.
        QTimer::singleShot(0, form_, [] { QCoreApplication::exit(9); });
        form_->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(QCoreApplication::exec(), 0);

        // Exit and another close before the program has ended change nothing.
        QTimer::singleShot(0, form_, [] { QCoreApplication::exit(7); });
        // Here it is the other way round: had Konec1 or the second close posted another exit, it
        // would come after the 7 and replace it.
        form_->Konec1->trigger();
        form_->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(form_->isVisible());
    }

private:
    QScrollBar* ClientScrollBar() const {
        // The cast is unchecked, so the central widget has to remain a QScrollArea.
        return static_cast<QScrollArea*>(form_->centralWidget())->verticalScrollBar();
    }

    TForm1* form_ = nullptr;
};

// Written out because the tests need a TApplication, where QTEST_MAIN would create a plain
// QApplication. It has to exist before the first window is made.
int main(int argc, char** argv) {
    TApplication application(argc, argv);
    MainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_main_window.moc"
