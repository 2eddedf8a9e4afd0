/*
 * Sends fake key events through XTEST and watches one window through XDAMAGE for the drawing that
 * follows. Time rests on Drawn, which both settles the window beforehand and detects the answer to
 * the key. Each notification has to be subtracted before the server sends the next, so Drawn also
 * keeps the damage object armed from one call to the next.
 */
#include "PixelProbe.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

#include "Clock.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cctype>
#include <poll.h>
#include <stdexcept>

namespace {

// With no drawing for this long, a key's repaint is over.
constexpr double QuietMs = 100;
// A window that never stops drawing gets its key after this long.
constexpr double QuietLimitMs = 10000;

// XTEST takes keycodes, so the symbol is looked up in the server's current keyboard mapping.
void Press(::Display* x, KeySym key, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), down, CurrentTime);
}

} // namespace

const Key KeySequence[6] = {
    {"ctrl_end_ms", XK_End, true},     {"key_end_ms", XK_x, false},
    {"key_end_again_ms", XK_x, false}, {"ctrl_home_ms", XK_Home, true},
    {"key_start_ms", XK_y, false},     {"pgdn_ms", XK_Next, false},
};

Probe::Probe(::Display* x, Window window) : x_(x) {
    int error = 0;
    if (!XDamageQueryExtension(x, &damageBase_, &error)) {
        throw std::runtime_error("the X server has no DAMAGE");
    }
    int major = 0, minor = 0;
    if (!XTestQueryExtension(x, &error, &error, &major, &minor)) {
        throw std::runtime_error("the X server has no XTEST");
    }
    // NonEmpty reports once, when the damage goes from none to some, and then stays silent until
    // it is subtracted.
    damage_ = XDamageCreate(x, window, XDamageReportNonEmpty);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
}

Probe::~Probe() {
    XDamageDestroy(x_, damage_);
}

bool Probe::Drawn(double ms) {
    const Stopwatch watch;
    do {
        while (XPending(x_)) {
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == damageBase_ + XDamageNotify) {
                // Empties the whole damage region; without this no later drawing would be
                // reported.
                XDamageSubtract(x_, damage_, None, None);
                XFlush(x_);
                return true;
            }
        }
        // Polled only after XPending has run dry: events Xlib has already read into its queue
        // would not wake a poll on the socket.
        pollfd connection{ConnectionNumber(x_), POLLIN, 0};
        poll(&connection, 1, std::max(0, int(ms - watch.Milliseconds())));
    } while (watch.Milliseconds() < ms);
    return false;
}

void Probe::WaitQuiet() {
    const Stopwatch watch;
    // Drawn returns at the first drawing, so each drawing starts the 100 ms of quiet anew.
    while (Drawn(QuietMs) && watch.Milliseconds() < QuietLimitMs) {
    }
}

double Probe::Time(const Key& key, double timeoutMs) {
    WaitQuiet();
    if (key.control) {
        // Control goes down before the clock starts, so only the key itself is timed.
        Press(x_, XK_Control_L, true);
        XSync(x_, False);
    }
    const Stopwatch watch;
    Press(x_, key.key, true);
    XFlush(x_);
    const double ms = Drawn(timeoutMs) ? watch.Milliseconds() : -1;
    // Released after the reading; any drawing this causes is absorbed by WaitQuiet in the next
    // call.
    Press(x_, key.key, false);
    if (key.control) {
        Press(x_, XK_Control_L, false);
    }
    XFlush(x_);
    return ms;
}

void TapKey(::Display* x, KeySym key, KeySym modifier) {
    if (modifier != NoSymbol) {
        Press(x, modifier, true);
    }
    Press(x, key, true);
    Press(x, key, false);
    if (modifier != NoSymbol) {
        Press(x, modifier, false);
    }
    XSync(x, False);
}

void TypeText(::Display* x, const std::string& text) {
    for (const char c : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        // Letters are sent as their lower-case symbol, with Shift held for capitals: 'A' becomes
        // Shift and 'a'.
        const KeySym symbol = c == '/'   ? XK_slash
                              : c == '-' ? XK_minus
                              : c == '.' ? XK_period
                                         : KeySym(std::tolower(static_cast<unsigned char>(c)));
        TapKey(x, symbol, upper ? XK_Shift_L : NoSymbol);
    }
    XSync(x, False);
}

#endif
