#include "StartupCase.h"

#ifdef PERO_BENCH_X11

#include "Clock.h"
#include "Processes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr double TimeoutMs = 10000;

// A private X server on a free display, with a black root so that an
// unpainted window reads as black.
class XvfbServer {
public:
    XvfbServer() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            throw std::runtime_error("no pipe for Xvfb");
        }
        process_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen",
                                     "0", "1280x1024x24", "-br", "-nolisten", "tcp", "-ac"});
        close(pipeEnds[1]);
        std::string number;
        char c = 0;
        while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipeEnds[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
    }

    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<Child> process_;
    std::string display_;
};

// Windows vanish while they are looked at; that is no failure here.
int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

// Whether the middle of the window shows mostly non-black pixels.
bool Painted(::Display* x, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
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
            lit += (XGetPixel(image, px, py) & 0xffffff) != 0;
        }
    }
    XDestroyImage(image);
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
    XSetSubwindowMode(x, gc, IncludeInferiors);
    XFillRectangle(x, root, gc, 0, 0, unsigned(DisplayWidth(x, screen)),
                   unsigned(DisplayHeight(x, screen)));
    XFreeGC(x, gc);
}

// Exec to the first painted top-level window, in milliseconds; -1 on timeout.
double TimeToFirstPaint(::Display* x, const std::string& display,
                        const std::vector<std::string>& argv) {
    BlackenScreen(x);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    const Stopwatch watch;
    Child program(argv, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}, "/dev/null");
    Window mapped = 0;
    while (watch.Milliseconds() < TimeoutMs) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                mapped = event.xmap.window;
            }
        }
        if (mapped && Painted(x, mapped)) {
            return watch.Milliseconds();
        }
        usleep(200);
    }
    return -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() || values.front() < 0 ? -1 : values[values.size() / 2];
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
        std::unique_ptr<::Display, int (*)(::Display*)> x(nullptr, XCloseDisplay);
        for (int attempt = 0; attempt < 100 && !x; ++attempt, usleep(20000)) {
            x.reset(XOpenDisplay(server.Display().c_str()));
        }
        if (!x) {
            figures.problem = QStringLiteral("cannot connect to Xvfb");
            return figures;
        }
        XSetErrorHandler(IgnoreXError);
        std::vector<double> pero, bare;
        for (int run = 0; run < Runs; ++run) {
            pero.push_back(TimeToFirstPaint(x.get(), server.Display(), {peroBinary}));
            bare.push_back(
                TimeToFirstPaint(x.get(), server.Display(), {benchBinary, "--bare-window"}));
            if (pero.back() < 0 || bare.back() < 0) {
                break;
            }
        }
        figures.pero = Median(pero);
        figures.bareWindow = Median(bare);
    } catch (const std::runtime_error& failure) {
        figures.problem = QString::fromLocal8Bit(failure.what());
    }
    return figures;
}

#else

StartupFigures MeasureStartup(const std::string&, const std::string&) {
    StartupFigures figures;
    figures.problem = QStringLiteral("built without Xlib (libx11-dev)");
    return figures;
}

#endif
