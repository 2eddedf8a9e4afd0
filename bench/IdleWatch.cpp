/*
 * Decides when a process has gone quiet by joining two signals: rectangles the X server reports as
 * drawn, and CPU ticks read from /proc. WaitIdle drains the damage events and passes each to Add,
 * which sorts new drawings from repeats and keeps them in recent_. New drawings and CPU use both
 * restart the quiet period. Once it has lasted IdleMs, LastNew picks the time to report from
 * recent_ and settled_.
 */
#include "IdleWatch.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

#include <algorithm>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

constexpr double IdleMs = 1000;
// Clock ticks (of 10 ms) of CPU time that still count as idle over IdleMs:
// a blinking caret's timer.
constexpr long long IdleTicks = 3;
constexpr int SampleMs = 50;

// User and system time of all the process's threads in clock ticks; -1 when
// it is gone.
long long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The last parenthesis is searched for, as the command name may itself contain one.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) {
        return -1;
    }
    // The fields after the command name, which may hold spaces: the state,
    // then nine more, then utime and stime.
    std::istringstream fields(stat.substr(name + 1));
    std::string skipped;
    // Skips fields 3 to 13 of the line, so that the next two read are utime (14) and stime (15).
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    long long user = -1, system = -1;
    fields >> user >> system;
    return user < 0 || system < 0 ? -1 : user + system;
}

bool Same(const XRectangle& a, const XRectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

IdleWatch::IdleWatch(::Display* x) : x_(x) {
    int error = 0;
    if (!XDamageQueryExtension(x, &damageBase_, &error)) {
        throw std::runtime_error("the X server has no DAMAGE");
    }
    // Raw rectangles are reported for every drawing, even over an area already damaged. Add needs
    // those repeats to recognise a caret.
    damage_ = XDamageCreate(x, DefaultRootWindow(x), XDamageReportRawRectangles);
    // Makes sure the server watches before the caller sends the key whose effect is to be timed.
    XSync(x, False);
}

IdleWatch::~IdleWatch() {
    XDamageDestroy(x_, damage_);
    XSync(x_, False);
}

bool IdleWatch::Add(const XRectangle& area, double at, long long ticks) {
    // Must run before the erase below, which would lose the times of new drawings that leave the
    // window.
    for (const Drawing& old : recent_) {
        if (at - old.at > IdleMs && !old.blink) {
            settled_ = std::max(settled_, old.at);
        }
    }
    std::erase_if(recent_, [at](const Drawing& old) { return at - old.at > IdleMs; });
    bool repeated = false;
    for (Drawing& old : recent_) {
        // With a caret drawn at 5000 and 5500 and ticks 100 then 101, both drawings become blinks,
        // the earlier one in hindsight. LastNew then falls back to whatever was new before 5000.
        if (Same(old.area, area) && ticks - old.ticks <= IdleTicks) {
            old.blink = repeated = true;
        }
    }
    recent_.push_back({area, at, ticks, repeated});
    return !repeated;
}

double IdleWatch::LastNew() const {
    double last = settled_;
    for (const Drawing& drawing : recent_) {
        if (!drawing.blink) {
            last = std::max(last, drawing.at);
        }
    }
    return last;
}

double IdleWatch::WaitIdle(pid_t pid, const Stopwatch& since, double timeoutMs) {
    recent_.clear();
    // The stopwatch may have started long before this call, so the fallback result is its present
    // reading, not 0.
    settled_ = since.Milliseconds();
    double quietFrom = settled_;
    long long quietTicks = CpuTicks(pid);
    while (since.Milliseconds() < timeoutMs) {
        while (XPending(x_)) {
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type != damageBase_ + XDamageNotify) {
                continue;
            }
            const auto& drawn = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const long long ticks = CpuTicks(pid);
            if (drawn.damage == damage_ && Add(drawn.area, since.Milliseconds(), ticks)) {
                quietFrom = since.Milliseconds();
                quietTicks = ticks;
            }
        }
        const long long ticks = CpuTicks(pid);
        if (ticks < 0) {
            return -1;
        }
        // Ticks add up over the whole quiet period: from 200, a reading of 203 still passes and
        // 204 starts the period again.
        if (ticks - quietTicks > IdleTicks) {
            quietFrom = since.Milliseconds();
            quietTicks = ticks;
        } else if (since.Milliseconds() - quietFrom >= IdleMs) {
            return LastNew();
        }
        pollfd connection{ConnectionNumber(x_), POLLIN, 0};
        // Returns early when the server sends something; otherwise the timeout brings the next
        // look at the CPU time.
        poll(&connection, 1, SampleMs);
    }
    return -1;
}

#endif
