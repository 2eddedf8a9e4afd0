#pragma once

#include <QString>
#include <string>

struct StartupFigures {
    // Medians from exec to the first paint of the window, in milliseconds.
    double pero = -1;
    double bareWindow = -1;
    // Why nothing was measured, or empty.
    QString problem;
};

// Starts a private Xvfb and, several times each, the real binary and a bare
// Qt window (benchBinary --bare-window), timing each from exec until its
// top-level window is mapped and shows painted pixels.
StartupFigures MeasureStartup(const std::string& peroBinary, const std::string& benchBinary);
