/*
 * Starts a private Xvfb as a child process, learns from it which display it took, and offers
 * helpers to connect and to wait for a window. The constructor returns only once the server has
 * reported its number, which Connect then uses.
 */
#include "Xvfb.h"

#include <stdexcept>
#include <unistd.h>
#include <vector>

// -noreset: the server must outlive the first client that leaves.
XvfbServer::XvfbServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("no pipe for Xvfb");
    }
    process_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                 "1280x1024x24", "-br", "-nolisten", "tcp", "-ac", "-noreset"});
    // This process must drop its copy of the write end: otherwise the read below would never see
    // the end of the pipe if Xvfb exits without answering.
    close(pipeEnds[1]);
    std::string number;
    char c = 0;
    // Blocks until the server writes its number and a newline: "99" gives display ":99".
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

#ifdef PERO_BENCH_X11

#include "Clock.h"

namespace {

// Windows vanish while they are looked at; that is no failure here.
int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

} // namespace

std::unique_ptr<::Display, int (*)(::Display*)> Connect(const XvfbServer& server) {
    std::unique_ptr<::Display, int (*)(::Display*)> x(nullptr, XCloseDisplay);
    // Up to 100 tries, 20 ms apart, so about two seconds before null is returned.
    for (int attempt = 0; attempt < 100 && !x; ++attempt, usleep(20000)) {
        x.reset(XOpenDisplay(server.Display().c_str()));
    }
    // Applies to the whole process; Xlib's default handler would exit the program on such an
    // error.
    XSetErrorHandler(IgnoreXError);
    return x;
}

// The caller must have selected SubstructureNotifyMask on the root beforehand; 0 means timeout.
Window WaitForMappedWindow(::Display* x, double timeoutMs) {
    const Stopwatch watch;
    while (watch.Milliseconds() < timeoutMs) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return event.xmap.window;
            }
        }
        usleep(200);
    }
    return 0;
}

#endif
