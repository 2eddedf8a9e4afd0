#pragma once

#include "Table.h"

#include <QMap>
#include <QString>
#include <string>

struct PixelFigures {
    // Each key's runs by name (ctrl_end_ms, key_end_ms, key_end_again_ms,
    // ctrl_home_ms, key_start_ms, pgdn_ms), in milliseconds.
    QMap<QString, Runs> runs;
    // Why nothing was measured, or empty.
    QString problem;
};

// Keys measured from outside, as a person sees them: the editor side
// (benchBinary --pixel-keys FILE) shows the real main window on a private
// Xvfb with the file loaded; each key is sent through XTEST and timed from the
// press to the first drawing into the window that XDAMAGE reports. So the
// figure holds the X round trip and the flush of the window's changed pixels,
// which the in-process figures leave out.
PixelFigures MeasureKeysToPixels(const std::string& benchBinary, const QString& file);
