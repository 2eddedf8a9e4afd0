#include "PeerRun.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

// Qt before Xlib, whose macros clash with its names.
#include <QTemporaryDir>

#include "Clock.h"
#include "IdleWatch.h"
#include "Memory.h"
#include "PixelProbe.h"
#include "Processes.h"
#include "Xvfb.h"

#include <X11/keysym.h>
#include <optional>
#include <stdexcept>

namespace {

constexpr double StartMs = 30000;
constexpr double DialogMs = 10000;
constexpr double KeyTimeoutMs = 5000;

// The real program's start-up, up to its Open dialog showing the file's
// path in the name field; the dialog.
Window TypePath(::Display* x, pid_t pid, Window main, const QString& file) {
    IdleWatch watch(x);
    const Stopwatch started;
    if (watch.WaitIdle(pid, started, StartMs) < 0) {
        throw std::runtime_error("the program did not settle after its start");
    }
    // Soubor, then its Open item, by their access keys, as the menu bar has it.
    XSetInputFocus(x, main, RevertToParent, CurrentTime);
    TapKey(x, XK_s, XK_Alt_L);
    const Stopwatch menu;
    if (watch.WaitIdle(pid, menu, DialogMs) < 0) {
        throw std::runtime_error("the Soubor menu did not settle");
    }
    TapKey(x, XK_o);
    const Window dialog = WaitForMappedWindow(x, DialogMs);
    if (!dialog) {
        throw std::runtime_error("Soubor, Open showed no dialog");
    }
    XSetInputFocus(x, dialog, RevertToParent, CurrentTime);
    const Stopwatch shown;
    if (watch.WaitIdle(pid, shown, DialogMs) < 0) {
        throw std::runtime_error("the Open dialog did not settle");
    }
    TypeText(x, file.toStdString());
    const Stopwatch typed;
    if (watch.WaitIdle(pid, typed, DialogMs) < 0) {
        throw std::runtime_error("the Open dialog did not settle after the path");
    }
    return dialog;
}

void TimeKeys(::Display* x, Window window, EditorRun& run) {
    Probe probe(x, window);
    for (const Key& key : KeySequence) {
        run.keys[QString::fromLatin1(key.name)] = probe.Time(key, KeyTimeoutMs);
    }
}

} // namespace

// Open to usable: from the Return that confirms the Open dialog (the real
// program) or from the exec (a peer, which also pays for its start-up) to
// the last new drawing before the editor is idle, as IdleWatch tells it: the
// file's text is on the screen and the editor waits for the next key, for a
// toolkit that loads in the background as for one that blocks.
EditorRun RunEditorOnce(const RunPlace& place, const Peer* peer, const QString& cache,
                        const QString& file, double openTimeoutMs) {
    ::Display* const x = place.x;
    EditorRun run;
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/pero-peer-home-XXXXXX"));
    if (!home.isValid() || !SetUpHome(QDir(home.path()), peer)) {
        run.problem = QStringLiteral("cannot set up a home folder");
        return run;
    }
    std::optional<Child> editorProcess;
    try {
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, True);
        std::vector<std::string> command =
            peer ? peer->command : std::vector<std::string>{place.peroBinary};
        if (peer) {
            command.push_back(file.toStdString());
        }
        const Stopwatch exec;
        Child& editor =
            editorProcess.emplace(command, RunEnvironment(QDir(home.path()), cache, place.display));
        const Window main = WaitForMappedWindow(x, peer ? openTimeoutMs : StartMs);
        if (!main) {
            run.timedOut = peer != nullptr;
            throw std::runtime_error("no window was mapped");
        }
        if (!peer) {
            TypePath(x, editor.Pid(), main, file);
        }
        {
            IdleWatch watch(x);
            const Stopwatch confirmed;
            if (!peer) {
                TapKey(x, XK_Return);
            }
            const Stopwatch& since = peer ? exec : confirmed;
            run.openMs = watch.WaitIdle(editor.Pid(), since, openTimeoutMs);
            run.timedOut = run.openMs < 0 && since.Milliseconds() >= openTimeoutMs;
        }
        if (run.openMs < 0 && !run.timedOut) {
            throw std::runtime_error("the editor ended while it opened the file");
        }
        if (!run.timedOut) {
            TimeKeys(x, main, run);
        }
        run.peakBytes = double(PeakResidentBytesOf(editor.Pid()));
    } catch (const std::runtime_error& failure) {
        run.problem = QString::fromLocal8Bit(failure.what());
    }
    // A busy editor may never get to its SIGTERM handler.
    if (editorProcess) {
        editorProcess->Kill();
    }
    return run;
}

#endif
