#pragma once

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

#include "Clock.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/types.h>
#include <vector>

// Watches everything drawn on the screen and the CPU time of one process,
// to tell when a program has finished what it was doing.
//
// A program is idle once it has used next to no CPU time and drawn nothing
// new for a second. A rectangle drawn twice within that time with next to
// no CPU time between counts as nothing new, either time: that is a caret
// blinking (with whatever the editor repaints beside it), which not every
// toolkit lets a setting stop; the same rectangle drawn again and again
// while the editor works, as a loader that repaints as it goes does, stays
// new. Only one Probe or IdleWatch may read the connection at once.
class IdleWatch {
public:
    // Throws std::runtime_error when the server lacks DAMAGE.
    explicit IdleWatch(::Display* x);
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Waits until pid is idle; the time on since of its last new drawing
    // (or of the call when it drew nothing), -1 when it was not idle within
    // timeoutMs of since or is gone.
    double WaitIdle(pid_t pid, const Stopwatch& since, double timeoutMs);

private:
    struct Drawing {
        XRectangle area;
        double at;
        long long ticks;
        bool blink;
    };
    // Takes a drawing in, with the CPU ticks of the process at it; whether
    // it may show something new.
    bool Add(const XRectangle& area, double at, long long ticks);
    // The time of the last drawing that showed something new, or -1.
    double LastNew() const;

    ::Display* x_;
    Damage damage_ = 0;
    int damageBase_ = 0;
    // The drawings of the last second, and the last new one before them.
    std::vector<Drawing> recent_;
    double settled_ = -1;
};

#endif
