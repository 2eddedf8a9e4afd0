#pragma once

#include "Table.h"

#include <QString>
#include <string>
#include <vector>

struct StartupFigures {
    // Each run from exec to the first paint of the window, in milliseconds.
    Runs pero, bareWindow;
    // A peer editor's runs, when l3afpad is installed.
    Runs peer;
    // Why nothing was measured, or empty.
    QString problem;
};

// Starts a private Xvfb and, several times each in turn, the real binary, a
// bare Qt window (benchBinary --bare-window) and l3afpad where it is
// installed, timing each from exec until its top-level window is mapped and
// shows painted pixels.
StartupFigures MeasureStartup(const std::string& peroBinary, const std::string& benchBinary);

// On the display of $DISPLAY: starts argv and prints the time to its first
// painted window; ends it then. The exit code is 1 when it never painted.
int RunFirstPaint(const std::vector<std::string>& argv);
