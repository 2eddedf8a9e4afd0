#pragma once

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <string>

struct Key {
    const char* name;
    KeySym key;
    bool control;
};

// From the top: the end, two keys there, back to the start, a key there,
// the page. Each key changes the screen whatever the file: the page down
// leaves the caret near the start of its row, where the end, two more
// letters on, is not.
extern const Key KeySequence[6];

// Presses and releases one key through XTEST, with modifier held when given.
void TapKey(::Display* x, KeySym key, KeySym modifier = NoSymbol);
// Types text of ASCII letters, digits and the path characters through XTEST.
void TypeText(::Display* x, const std::string& text);

// Sends keys through XTEST to a window that has the focus and times them to
// the first drawing into it that XDAMAGE reports.
class Probe {
public:
    // Throws std::runtime_error when the server lacks XTEST or DAMAGE.
    Probe(::Display* x, Window window);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Drawing into the window since the last look, waiting up to ms for it.
    bool Drawn(double ms);
    // Waits until nothing has been drawn for a while, or gives up after ten
    // seconds.
    void WaitQuiet();
    // The press to the first drawing, in milliseconds; -1 when none came
    // within timeoutMs.
    double Time(const Key& key, double timeoutMs);

private:
    ::Display* x_;
    Damage damage_ = 0;
    int damageBase_ = 0;
};

#endif
