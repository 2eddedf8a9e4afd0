#pragma once

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

#include "Peers.h"

#include <QMap>
#include <QString>
#include <X11/Xlib.h>
#include <string>

// One run of one editor on one file.
struct EditorRun {
    // Open to usable, in milliseconds; -1 when it failed or timed out.
    double openMs = -1;
    bool timedOut = false;
    // Each key of KeySequence by name, in milliseconds; -1 when none drew.
    QMap<QString, double> keys;
    // The editor process's peak resident memory, in bytes.
    double peakBytes = -1;
    // Why the run failed, or empty.
    QString problem;
};

// Where the runs take place.
struct RunPlace {
    ::Display* x;
    std::string display;
    std::string peroBinary;
};

// Runs the real program (peer null), which opens file through its Open
// dialog driven by keys, or a peer, which is given file on its command line,
// each in a fresh home folder with the given cache folder; times the open
// and then each key of KeySequence once, and takes the peak memory before it
// ends the editor. openTimeoutMs bounds the open.
EditorRun RunEditorOnce(const RunPlace& place, const Peer* peer, const QString& cache,
                        const QString& file, double openTimeoutMs);

#endif
