#pragma once

#include "XvfbServer.h"

#ifdef PERO_BENCH_X11

#include <X11/Xlib.h>
#include <memory>

// A connection to the server, or null when it takes none.
std::unique_ptr<::Display, int (*)(::Display*)> Connect(const XvfbServer& server);

// The first top-level window mapped after the connection selected the root's
// structure events, or 0 when none came within timeoutMs.
Window WaitForMappedWindow(::Display* x, double timeoutMs);

#endif
