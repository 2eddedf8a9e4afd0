/*
 * Times programs from exec to their first window mapped and painted, by watching the X server from
 * outside. MeasureStartup sets up a private server, gives each peer a start that is not recorded,
 * then runs all programs in turn, round after round. Each start goes through TimeStart, which
 * blackens the screen, launches the program, polls for the map event and the pixels, and kills the
 * program. RunFirstPaint uses the same TimeStart on an existing display. Failures travel as -1
 * figures, and exceptions end up in the problem text or on stderr.
 */
#include "StartupCase.h"

#ifdef PERO_BENCH_X11

#include <QTemporaryDir>

#include "Clock.h"
#include "Peers.h"
#include "Processes.h"
#include "Xvfb.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// With seven runs the median is the fourth smallest, an actual run rather than an average.
constexpr int StartupRunCount = 7;
constexpr double TimeoutMs = 10000;

// Whether the middle of the window shows mostly non-black pixels.
bool Painted(::Display* x, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    // A centred square of at most 64 pixels, cut down for smaller windows so that it stays inside:
    // for 800x600 it starts at (368, 268).
    const int side = std::min({64, attributes.width, attributes.height});
    XImage* image =
        XGetImage(x, window, (attributes.width - side) / 2, (attributes.height - side) / 2,
                  unsigned(side), unsigned(side), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    int lit = 0;
    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            // Only the low 24 bits, the colour on a 24-bit screen, are looked at.
            lit += (XGetPixel(image, px, py) & 0xffffff) != 0;
        }
    }
    XDestroyImage(image);
    // More than half must be lit: over 2048 of the 4096 pixels in a full square.
    return lit * 2 > side * side;
}

// Paints the whole screen black. Xvfb keeps the pixels of windows that are
// gone, and a new window shows them until it paints itself: without this, a
// window would count as painted as soon as it is mapped.
void BlackenScreen(::Display* x) {
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);
    const GC gc = XCreateGC(x, root, 0, nullptr);
    XSetForeground(x, gc, BlackPixel(x, screen));
    // By default drawing on the root is clipped by the windows on it; this mode paints across them
    // as well.
    XSetSubwindowMode(x, gc, IncludeInferiors);
    XFillRectangle(x, root, gc, 0, 0, unsigned(DisplayWidth(x, screen)),
                   unsigned(DisplayHeight(x, screen)));
    XFreeGC(x, gc);
}

struct Start {
    // Stays -1 until seen, so a timeout counts as a failed run in the table without further
    // handling.
    double mapped = -1, painted = -1;
};

// Exec to the first top-level window mapped and to it painted, in
// milliseconds; -1 on timeout. The program is killed then: its own way of
// ending is no part of its start.
Start TimeStart(::Display* x, const std::string& display, const std::vector<std::string>& argv,
                std::vector<std::string> environment = {}) {
    // An empty environment means a plain Qt program on this display; peers bring a complete one
    // from RunEnvironment.
    if (environment.empty()) {
        environment = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
    }
    BlackenScreen(x);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    // Besides waiting for the server, True throws away all queued events, so a window mapped in an
    // earlier run is not taken for this one's.
    XSync(x, True);
    // Started before the spawn, so creating the process is part of both figures.
    const Stopwatch watch;
    Child program(argv, environment, "/dev/null");
    Start start;
    Window mapped = 0;
    while (watch.Milliseconds() < TimeoutMs) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // are not counted. Only the first match is kept; later windows are drained from the
            // queue but ignored.
            if (event.type == MapNotify && !event.xmap.override_redirect && !mapped) {
                mapped = event.xmap.window;
                start.mapped = watch.Milliseconds();
            }
        }
        if (mapped && Painted(x, mapped)) {
            start.painted = watch.Milliseconds();
            break;
        }
        // The pause between looks, and with the cost of Painted the limit on how finely the times
        // resolve.
        usleep(200);
    }
    program.Kill();
    return start;
}

void Add(StartupRuns& runs, const Start& start) {
    runs.mapped.push_back(start.mapped);
    runs.painted.push_back(start.painted);
}

// A peer's start in a home folder of its own; -1 figures when there is none.
Start TimePeerStart(::Display* x, const std::string& display, const Peer& peer,
                    const QString& cache) {
    // The folder is deleted when this function returns; by then TimeStart has killed and reaped
    // the program that used it.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/pero-peer-home-XXXXXX"));
    if (!home.isValid() || !SetUpHome(QDir(home.path()), &peer)) {
        return {};
    }
    return TimeStart(x, display, peer.command, RunEnvironment(QDir(home.path()), cache, display));
}

} // namespace

StartupFigures MeasureStartup(const std::string& peroBinary, const std::string& benchBinary) {
    StartupFigures figures;
    if (!HaveProgram("Xvfb")) {
        figures.problem = QStringLiteral("Xvfb is not installed");
        return figures;
    }
    try {
        const XvfbServer server;
        const auto x = Connect(server);
        if (!x) {
            figures.problem = QStringLiteral("cannot connect to Xvfb");
            return figures;
        }
        const QTemporaryDir caches(QDir::tempPath() + QStringLiteral("/pero-peer-caches-XXXXXX"));
        std::vector<const Peer*> peers;
        for (const Peer& peer : Peers()) {
            if (caches.isValid() && HaveProgram(peer.command.front()) &&
                QDir(caches.path()).mkpath(QString::fromLatin1(peer.name))) {
                // The figures of this start are dropped: it fills the cache folder that the
                // recorded starts of the same peer share.
                TimePeerStart(x.get(), server.Display(), peer,
                              caches.filePath(QString::fromLatin1(peer.name)));
                // Grows in step with figures.peers, so that index i means the same peer in both
                // below. The pointers need the vector behind Peers() to stay in place.
                peers.push_back(&peer);
                figures.peers.push_back({QString::fromLatin1(peer.name), {}});
            }
        }
        // One start of each program per round, so that a slow spell of the machine is spread over
        // all of them.
        for (int run = 0; run < StartupRunCount; ++run) {
            Add(figures.pero, TimeStart(x.get(), server.Display(), {peroBinary}));
            Add(figures.bareWindow,
                TimeStart(x.get(), server.Display(), {benchBinary, "--bare-window"}));
            for (size_t i = 0; i < peers.size(); ++i) {
                Add(figures.peers[i].second,
                    TimePeerStart(x.get(), server.Display(), *peers[i],
                                  caches.filePath(QString::fromLatin1(peers[i]->name))));
            }
#ifdef PERO_BARE_XLIB
            Add(figures.bareXlib, TimeStart(x.get(), server.Display(), {PERO_BARE_XLIB}));
#endif
            // The failed run is already stored and makes that median -1, so further rounds, each
            // possibly waiting out the full timeout, could not change it.
            if (figures.pero.painted.back() < 0 || figures.bareWindow.painted.back() < 0) {
                break;
            }
        }
    } catch (const std::runtime_error& failure) {
        figures.problem = QString::fromLocal8Bit(failure.what());
    }
    return figures;
}

// Nothing else should map a window on that display meanwhile, since TimeStart takes the first one
// it sees.
int RunFirstPaint(const std::vector<std::string>& argv) {
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<::Display, int (*)(::Display*)> x(display ? XOpenDisplay(display) : nullptr,
                                                      XCloseDisplay);
    if (!x) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    try {
        const Start start = TimeStart(x.get(), display, argv);
        std::printf("mapped %.3f ms, painted %.3f ms\n", start.mapped, start.painted);
        // The comparison turns into the exit code: 1 for a negative time, 0 for a painted window.
        return start.painted < 0;
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}

#else

StartupFigures MeasureStartup(const std::string&, const std::string&) {
    StartupFigures figures;
    figures.problem = QStringLiteral("built without Xlib (libx11-dev)");
    return figures;
}

int RunFirstPaint(const std::vector<std::string>&) {
    return 1;
}

#endif
