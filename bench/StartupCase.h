#pragma once

#include "Table.h"

#include <QString>
#include <string>
#include <vector>

// Each run of one program from exec to its top-level window mapped, and to
// that window first painted, in milliseconds.
struct StartupRuns {
    Runs mapped, painted;
};

struct StartupFigures {
    StartupRuns pero, bareWindow;
    // A window of Xlib alone, when that program was built.
    StartupRuns bareXlib;
    // Each installed peer editor's runs, by name.
    std::vector<std::pair<QString, StartupRuns>> peers;
    // Why nothing was measured, or empty.
    QString problem;
};

// Starts a private Xvfb and, several times each in turn, the real binary, a
// bare Qt window (benchBinary --bare-window), a bare Xlib window and each
// peer editor that is installed (in a fresh home folder each time, after one
// start that fills its cache), timing each from exec until its top-level
// window is mapped and shows painted pixels.
StartupFigures MeasureStartup(const std::string& peroBinary, const std::string& benchBinary);

// On the display of $DISPLAY: starts argv and prints the times to its first
// window mapped and painted; kills it then. The exit code is 1 when it never
// painted.
int RunFirstPaint(const std::vector<std::string>& argv);
