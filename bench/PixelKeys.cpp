#include "PixelKeys.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

// Qt before Xlib, whose macros clash with its names.
#include <QFile>

#include "Clock.h"
#include "Processes.h"
#include "Xvfb.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int Rounds = 5;
constexpr double StartMs = 120000;
constexpr double KeyTimeoutMs = 30000;
// With no drawing for this long, a key's repaint is over.
constexpr double QuietMs = 100;

struct Key {
    const char* name;
    KeySym key;
    bool control;
};

// From the top: the end, two keys there, back to the start, a key there,
// the page; then again. Each key changes the screen whatever the file: the
// page down leaves the caret near the start of its row, where the end, two
// more letters on, is not.
const Key Sequence[] = {
    {"ctrl_end_ms", XK_End, true},     {"key_end_ms", XK_x, false},
    {"key_end_again_ms", XK_x, false}, {"ctrl_home_ms", XK_Home, true},
    {"key_start_ms", XK_y, false},     {"pgdn_ms", XK_Next, false},
};

class Probe {
public:
    Probe(::Display* x, Window window) : x_(x), window_(window) {
        int error = 0;
        if (!XDamageQueryExtension(x, &damageBase_, &error)) {
            throw std::runtime_error("the X server has no DAMAGE");
        }
        int major = 0, minor = 0;
        if (!XTestQueryExtension(x, &error, &error, &major, &minor)) {
            throw std::runtime_error("the X server has no XTEST");
        }
        damage_ = XDamageCreate(x, window, XDamageReportNonEmpty);
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
        XSync(x, False);
    }
    ~Probe() { XDamageDestroy(x_, damage_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Drawing into the window since the last look, waiting up to ms for it.
    bool Drawn(double ms) {
        const Stopwatch watch;
        do {
            while (XPending(x_)) {
                XEvent event;
                XNextEvent(x_, &event);
                if (event.type == damageBase_ + XDamageNotify) {
                    XDamageSubtract(x_, damage_, None, None);
                    XFlush(x_);
                    return true;
                }
            }
            pollfd connection{ConnectionNumber(x_), POLLIN, 0};
            poll(&connection, 1, std::max(0, int(ms - watch.Milliseconds())));
        } while (watch.Milliseconds() < ms);
        return false;
    }

    void WaitQuiet() {
        while (Drawn(QuietMs)) {
        }
    }

    // The press to the first drawing, in milliseconds; -1 when none came.
    double Time(const Key& key) {
        const KeyCode control = XKeysymToKeycode(x_, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(x_, key.key);
        WaitQuiet();
        if (key.control) {
            XTestFakeKeyEvent(x_, control, True, CurrentTime);
            XSync(x_, False);
        }
        const Stopwatch watch;
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XFlush(x_);
        const double ms = Drawn(KeyTimeoutMs) ? watch.Milliseconds() : -1;
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        if (key.control) {
            XTestFakeKeyEvent(x_, control, False, CurrentTime);
        }
        XFlush(x_);
        return ms;
    }

private:
    ::Display* x_;
    Window window_;
    Damage damage_ = 0;
    int damageBase_ = 0;
};

// Whether the editor side has printed its "ready" line.
bool Ready(const QString& output) {
    QFile file(output);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("ready\n");
}

} // namespace

PixelFigures MeasureKeysToPixels(const std::string& benchBinary, const QString& file) {
    PixelFigures figures;
    if (!HaveProgram("Xvfb")) {
        figures.problem = QStringLiteral("Xvfb is not installed");
        return figures;
    }
    const QString output = file + QStringLiteral(".ready");
    try {
        const XvfbServer server;
        const auto x = Connect(server);
        if (!x) {
            throw std::runtime_error("cannot connect to Xvfb");
        }
        XSelectInput(x.get(), DefaultRootWindow(x.get()), SubstructureNotifyMask);
        XSync(x.get(), False);
        Child editor({benchBinary, "--pixel-keys", file.toStdString()},
                     {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb"},
                     QFile::encodeName(output).constData());
        const Window window = WaitForMappedWindow(x.get(), StartMs);
        if (!window) {
            throw std::runtime_error("the editor side showed no window");
        }
        const Stopwatch loading;
        while (!Ready(output)) {
            if (loading.Milliseconds() > StartMs) {
                throw std::runtime_error("the editor side did not load the file");
            }
            usleep(2000);
        }
        Probe probe(x.get(), window);
        for (int round = 0; round < Rounds; ++round) {
            for (const Key& key : Sequence) {
                figures.runs[QString::fromLatin1(key.name)].push_back(probe.Time(key));
            }
        }
    } catch (const std::runtime_error& failure) {
        figures.problem = QString::fromLocal8Bit(failure.what());
    }
    QFile::remove(output);
    return figures;
}

#else

PixelFigures MeasureKeysToPixels(const std::string&, const QString&) {
    PixelFigures figures;
    figures.problem =
        QStringLiteral("built without XTEST and XDAMAGE (libxtst-dev, libxdamage-dev)");
    return figures;
}

#endif
