/*
 * Measures what the accessibility bridge adds to opening a large file and moving the caret in it.
 * The suite's side writes the input, starts a private X server and session bus, and runs the bench
 * binary as a child, first without the bridge and then with it. In that child the measuring side
 * loads the file, sends keys and prints "name value" lines, which land in an output file. The
 * suite's side collects them by name and sets both groups of runs against each other in the table.
 * A failed run or a bridge that stayed off turns the case into a note.
 */
#include "AccessibleCase.h"

#include "BenchFiles.h"
#include "Clock.h"
#include "EditorCase.h"
#include "Memory.h"
#include "Processes.h"
#include "Unit1.h"
#include "XvfbServer.h"
#include "app/TApplication.h"
#include "document/TMemo.h"
#include "document/TMemoStrings.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr qint64 MB = 1000 * 1000;
// Runs per setting of the bridge, so a full case starts ten editors: five with it off, then five
// with it on.
constexpr int RunCount = 5;
constexpr const char* BridgeOn = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1";

// --- the measuring side --------------------------------------------------

int caretReads = 0;

// What a screen reader asks on a caret move: the offset, then its line.
void ReadAsAScreenReader(QAccessibleEvent* event) {
    // Other events return here at once, so only caret moves add a text query to the timed step.
    if (event->type() != QAccessible::TextCaretMoved)
        return;
    QAccessibleInterface* face = event->accessibleInterface();
    QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
    if (!text)
        return;
    // The results are dropped: what counts is the work of finding them. It falls inside the timed
    // step, because Qt calls the update handler directly from the code that sends the event.
    int start = 0;
    int end = 0;
    text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
    ++caretReads;
}

// Without the flush a line would wait in the buffer, since stdout sent to a file is not written
// out line by line.
void Report(const char* name, double value) {
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Adds 1 for a paint and 0 for other events. The base class returns false, so the viewport
        // still gets the event.
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

// The time from the start of the action to the end of the paint after it.
double TimeToPaint(TMemo& memo, PaintCounter& counter, const std::function<void()>& action) {
    const int before = counter.paints;
    const Stopwatch watch;
    action();
    QCoreApplication::processEvents();
    // An action that asked for no paint leaves the count as it was, say 7 before and 7 after.
    // repaint() then draws at once, so the figure includes a paint in this case too.
    if (counter.paints == before)
        memo.viewport()->repaint();
    return watch.Milliseconds();
}

// sendEvent() returns only after the key is handled, so that work belongs to the timed action. The
// events go to the memo itself, whichever widget has the focus.
void Key(TMemo& memo, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&memo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&memo, &release);
}

// --- the suite's side ------------------------------------------------------

// A private session bus with the accessibility bus started on it, its
// sockets in a runtime folder of its own.
class Buses {
public:
    explicit Buses(const QString& folder) : runtime_(folder.toStdString()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString address = folder + QStringLiteral("/address");
        // The daemon's standard output goes to the address file. With --nofork the daemon stays
        // the child process itself, so Stop() in the destructor ends the bus and not just a
        // launcher.
        process_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_},
            QFile::encodeName(address).constData());
        const Stopwatch watch;
        // Looks every 10 ms for up to 10 seconds. The line break at the end shows that the address
        // is complete; a half-written line would give a cut address.
        while (address_.empty() && watch.Milliseconds() < 10000) {
            QFile file(address);
            if (file.open(QIODevice::ReadOnly) && file.readAll().endsWith('\n')) {
                // readAll() left the position at the end of the file.
                file.seek(0);
                address_ = file.readLine().trimmed().toStdString();
            } else {
                usleep(10000);
            }
        }
        if (address_.empty())
            throw std::runtime_error("the session bus did not start");
        // Asking for the address makes the session bus start the accessibility service if needed,
        // and --print-reply waits for the answer. Must come after the loop above, as Environment()
        // uses address_.
        Child ask({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                   "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                  Environment(), "/dev/null");
        if (ask.Wait() != 0)
            throw std::runtime_error("no accessibility bus");
    }
    ~Buses() { process_->Stop(); }
    Buses(const Buses&) = delete;
    Buses& operator=(const Buses&) = delete;

    std::vector<std::string> Environment() const {
        return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "XDG_RUNTIME_DIR=" + runtime_};
    }

private:
    std::string runtime_;
    std::string address_;
    std::unique_ptr<Child> process_;
};

struct FileCase {
    QString name;
    qint64 size;
};

// Every figure of a few runs of the measuring side; empty when a run failed.
QMap<QString, Runs> FiguresOfRuns(const std::string& benchBinary, const QString& file,
                                  const std::vector<std::string>& environment,
                                  const QString& output) {
    QMap<QString, Runs> runs;
    for (int run = 0; run < RunCount; ++run) {
        Child editor({benchBinary, "--accessible", file.toStdString()}, environment,
                     QFile::encodeName(output).constData());
        // One failed run drops the figures of the earlier runs too, so that no median rests on
        // fewer runs than the other setting has.
        if (editor.Wait() != 0)
            return {};
        QFile lines(output);
        if (!lines.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : lines.readAll().split('\n')) {
            // In "open_ms 12.500000" the space is at 7, giving the name open_ms and the value
            // 12.5. The empty piece after the last line break has no space and is skipped.
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                runs[QString::fromUtf8(line.left(space))].push_back(line.mid(space + 1).toDouble());
        }
    }
    return runs;
}

void RunCase(const FileCase& file, const std::string& benchBinary, const QDir& folder,
             const std::vector<std::string>& desktop, Table& table) {
    const QString input = folder.filePath(QStringLiteral("input"));
    const QString output = folder.filePath(QStringLiteral("figures"));
    std::fprintf(stderr, "bench: %s with the accessibility bridge\n", qPrintable(file.name));
    if (!WriteBenchFile(input, file.size, FileShape::CrLfLines)) {
        table.AddNote(file.name, QStringLiteral("cannot write %1").arg(input));
        return;
    }
    // Both settings share the input, the X server and the buses, and differ by this one variable.
    std::vector<std::string> on = desktop;
    on.push_back(BridgeOn);
    const QMap<QString, Runs> off = FiguresOfRuns(benchBinary, input, desktop, output);
    const QMap<QString, Runs> bridged = FiguresOfRuns(benchBinary, input, on, output);
    // Removed before the figures are judged, so that the early return below leaves no large input
    // behind.
    QFile::remove(input);
    QFile::remove(output);
    const QString at = file.name + QStringLiteral(", bridge on: ");
    // Keeps a run without the bridge from passing as one with it. bridge_active is 0 or 1, so a
    // median of 1 over five runs means that at least three had it on; caret_reads shows that the
    // handler did its queries.
    if (off.isEmpty() || bridged.isEmpty() ||
        Median(bridged.value(QStringLiteral("bridge_active"))) != 1 ||
        Median(bridged.value(QStringLiteral("caret_reads"))) < 1) {
        table.AddNote(at, QStringLiteral("the bridge did not come on, or the run failed"));
        return;
    }
    const std::pair<const char*, const char*> motions[] = {
        {"open_ms", "open"},           {"ctrl_end_ms", "Ctrl+End"}, {"pgup_ms", "PgUp at the end"},
        {"ctrl_home_ms", "Ctrl+Home"}, {"pgdn_ms", "PgDn"},
    };
    // A name that no run printed is passed on as a single run of -1.
    for (const auto& [key, name] : motions)
        table.AddTime(at + QLatin1String(name), bridged.value(QLatin1String(key), {-1}),
                      off.value(QLatin1String(key), {-1}), QStringLiteral("bridge off"),
                      QStringLiteral("as off"));
}

} // namespace

int RunAccessibleEditor(int argc, char** argv, const QString& file) {
    TApplication application(argc, argv);
    ShowMainWindow();
    TMemo& memo = *Form1->Memo1;
    // The bridge comes on once it has found the accessibility bus.
    const bool wanted = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr;
    const Stopwatch waiting;
    // Skipped when the variable is not set. Otherwise it gives up after 10 seconds, bridge_active
    // is reported as 0, and RunCase makes a note of it.
    while (wanted && !QAccessible::isActive() && waiting.Milliseconds() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Then what the bridge and the window still have to do at start-up, such
    // as the bridge's registration, so that the load is timed alone.
    const Stopwatch settling;
    while (settling.Milliseconds() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Report("bridge_active", QAccessible::isActive() ? 1 : 0);
    // Installed after the settling, so that caret events of the start-up are not counted.
    if (QAccessible::isActive())
        QAccessible::installUpdateHandler(ReadAsAScreenReader);
    PaintCounter counter;
    memo.viewport()->installEventFilter(&counter);
    Report("open_ms", TimeToPaint(memo, counter, [&] { memo.Lines()->LoadFromFile(file); }));
    Report("text_bytes", double(memo.TextLength()));
    const std::pair<const char*, std::pair<int, Qt::KeyboardModifiers>> keys[] = {
        {"ctrl_end_ms", {Qt::Key_End, Qt::ControlModifier}},
        {"pgup_ms", {Qt::Key_PageUp, Qt::NoModifier}},
        {"ctrl_home_ms", {Qt::Key_Home, Qt::ControlModifier}},
        {"pgdn_ms", {Qt::Key_PageDown, Qt::NoModifier}},
    };
    // The order matters, as each key starts where the one before left the caret: to the end, a
    // page up from there, back to the start, a page down.
    for (const auto& [name, key] : keys)
        Report(name, TimeToPaint(memo, counter, [&] { Key(memo, key.first, key.second); }));
    Report("caret_reads", caretReads);
    return 0;
}

void RunAccessibleCases(const std::string& benchBinary, Table& table) {
    if (!HaveProgram("Xvfb") || !HaveProgram("dbus-daemon") || !HaveProgram("dbus-send")) {
        table.AddNote(QStringLiteral("accessibility bridge"),
                      QStringLiteral("needs Xvfb, dbus-daemon and dbus-send"));
        return;
    }
    // Declared outside the try block so that it outlives the buses and the server, which are
    // destroyed first; the runtime folder of the buses lies inside it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pero-bench-XXXXXX"));
    if (!folder.isValid()) {
        table.AddNote(QStringLiteral("accessibility bridge"),
                      QStringLiteral("no temporary folder"));
        return;
    }
    const FileCase cases[] = {
        {QStringLiteral("100 MB CR LF"), 100 * MB},
        {QStringLiteral("1 GB CR LF"), 1000 * MB},
    };
    try {
        const XvfbServer server;
        const Buses buses(folder.filePath(QStringLiteral("runtime")));
        std::vector<std::string> desktop = buses.Environment();
        desktop.push_back("DISPLAY=" + server.Display());
        desktop.push_back("QT_QPA_PLATFORM=xcb");
        for (const FileCase& file : cases) {
            // For the 1 GB case this asks for 4000 + 512 = 4512 MB.
            if (AvailableMemoryBytes() < 4 * file.size + 512 * MB) {
                table.AddNote(file.name, QStringLiteral("not enough memory available"));
                continue;
            }
            RunCase(file, benchBinary, QDir(folder.path()), desktop, table);
        }
    } catch (const std::exception& failure) {
        table.AddNote(QStringLiteral("accessibility bridge"), QString::fromUtf8(failure.what()));
    }
}
