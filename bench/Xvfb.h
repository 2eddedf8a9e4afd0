#pragma once

#ifdef PERO_BENCH_X11

#include "Processes.h"

#include <X11/Xlib.h>
#include <memory>
#include <string>

// A private X server on a free display, with a black root so that an
// unpainted window reads as black. Throws std::runtime_error.
class XvfbServer {
public:
    XvfbServer();

    const std::string& Display() const { return display_; }
    // A connection to it, or null when it takes none.
    std::unique_ptr<::Display, int (*)(::Display*)> Connect() const;

private:
    std::unique_ptr<Child> process_;
    std::string display_;
};

// The first top-level window mapped after the connection selected the root's
// structure events, or 0 when none came within timeoutMs.
Window WaitForMappedWindow(::Display* x, double timeoutMs);

#endif
