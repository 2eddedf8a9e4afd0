/*
 * Drives the real main window through a file's life and prints what each step costs in time and
 * memory. The timed case loads a file, sends keys through EditorBench, which times each step up to
 * a paint of the viewport, and then saves. The two other entry points only bring up a window and
 * stay in the event loop, to be measured from outside. The application object has to exist before
 * ShowMainWindow(), which sets the global Form1 that the later steps use.
 */
#include "EditorCase.h"

#include "Clock.h"
#include "Memory.h"
#include "Unit1.h"
#include "app/TApplication.h"
#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleHints>
#include <cstdio>
#include <functional>

namespace {

// Counts the paints of the text area's viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

void Report(const char* name, double value) {
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}

class EditorBench {
public:
    explicit EditorBench(TMemo& memo) : memo_(memo) {
        // Watches the viewport and not the memo, since a scroll area draws its contents there.
        memo_.viewport()->installEventFilter(&counter_);
    }

    // The time from the start of action to the end of the paint that follows
    // it; a paint is forced when the action asked for none. Negative when the
    // action failed.
    double TimeToPaint(const std::function<void()>& action) {
        // With 12 paints before and still 12 after the events are handled, repaint() draws at once
        // and its time counts. Once a paint has come by itself, none is added.
        const int before = counter_.paints;
        const Stopwatch watch;
        try {
            action();
        } catch (const Exception& failure) {
            // The suite tells this line from a figure by its first word. The -1 is then reported
            // under the step's own name, and the run goes on.
            std::printf("failure %s\n", failure.Message().toUtf8().constData());
            return -1;
        }
        QCoreApplication::processEvents();
        if (counter_.paints == before) {
            memo_.viewport()->repaint();
        }
        return watch.Milliseconds();
    }

    void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        // Looked up for each key, because the focus may move between steps; the memo is the
        // fallback when no widget has it. The text is what a typed letter inserts, and motions
        // leave it empty.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &memo_;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
    }

    void TimeKey(const char* name, int key, Qt::KeyboardModifiers modifiers,
                 const QString& text = {}) {
        Report(name, TimeToPaint([&] { Key(key, modifiers, text); }));
    }

private:
    TMemo& memo_;
    PaintCounter counter_;
};

void SettleEvents() {
    // Handling events can post new ones, so one pass may not leave the queue empty.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

void ShowMainWindow() {
    Form1 = new TForm1();
    Application()->SetMainForm(Form1);
    Form1->show();
    Form1->activateWindow();
    Form1->Memo1->setFocus();
}

int RunEditorCase(int argc, char** argv, const QString& file, const QString& savePath) {
    TApplication application(argc, argv);
    ShowMainWindow();
    SettleEvents();
    TMemo& memo = *Form1->Memo1;
    EditorBench bench(memo);

    // The peak is reset and the baseline taken once the window is up, so both memory figures leave
    // out the window itself and show what the load added.
    ResetPeakResident();
    const qint64 baseline = ResidentBytes();
    Report("open_ms", bench.TimeToPaint([&] { memo.Lines()->LoadFromFile(file); }));
    SettleEvents();
    Report("text_bytes", double(memo.TextLength()));
    Report("steady_bytes", double(ResidentBytes() - baseline));
    // Read before any key is sent, so that typing and saving do not raise the peak.
    Report("peak_bytes", double(PeakResidentBytes() - baseline));

    // Each step relies on where the last one left the caret. The second letter at each end is
    // timed apart from the first, which comes right after a jump.
    bench.TimeKey("pgdn_ms", Qt::Key_PageDown, Qt::NoModifier);
    bench.TimeKey("ctrl_end_ms", Qt::Key_End, Qt::ControlModifier);
    bench.TimeKey("key_end_ms", Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    bench.TimeKey("key_end_again_ms", Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    bench.TimeKey("ctrl_home_ms", Qt::Key_Home, Qt::ControlModifier);
    bench.TimeKey("key_start_ms", Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    bench.TimeKey("key_start_again_ms", Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));

    const Stopwatch save;
    try {
        memo.Lines()->SaveToFile(savePath);
        Report("save_ms", save.Milliseconds());
    } catch (const Exception& failure) {
        std::printf("failure %s\n", failure.Message().toUtf8().constData());
        // The figure is printed on failure too, and the return value stays 0, so the figures
        // before it still count as those of a finished run.
        Report("save_ms", -1);
    }
    return 0;
}

int RunPixelKeysEditor(int argc, char** argv, const QString& file) {
    TApplication application(argc, argv);
    // A blinking caret would draw while a key is timed.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    ShowMainWindow();
    SettleEvents();
    try {
        Form1->Memo1->Lines()->LoadFromFile(file);
    } catch (const Exception& failure) {
        std::printf("failure %s\n", failure.Message().toUtf8().constData());
        // Ends before "ready" is printed, so that line stands for a loaded file.
        return 1;
    }
    SettleEvents();
    std::printf("ready\n");
    // The event loop below does not return until the end, so an unflushed "ready" would stay in
    // the buffer.
    std::fflush(stdout);
    return application.exec();
}

int RunBareWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    // A menu with text, so that the reference pays for fonts as well.
    window.menuBar()->addMenu(QStringLiteral("Soubor"));
    window.resize(1088, 751);
    window.show();
    return application.exec();
}
