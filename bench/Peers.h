#pragma once

#include <QDir>
#include <QString>
#include <string>
#include <vector>

// A peer editor as the comparison runs it: a file named on its command
// line, each run in a home folder of its own set up so that the text area
// wraps long lines, as the real program always does.
struct Peer {
    const char* name;
    // The program and its options; the file follows them.
    std::vector<std::string> command;
    // Settings files under the home folder: relative path and content.
    std::vector<std::pair<const char*, const char*>> settings;
};

// Every peer, in the order the table shows them.
const std::vector<Peer>& Peers();

// Writes the settings every run shares (no blinking caret where the toolkit
// reads one) and the peer's own into home; false on a write failure.
bool SetUpHome(const QDir& home, const Peer* peer);

// The environment of a run in home on display: its own home and XDG
// folders, settings kept in files and no session bus, so that nothing
// reaches the desktop the suite runs from. The cache folder outlives the
// run, as a user's does: some toolkits rebuild theirs at every start without
// it.
std::vector<std::string> RunEnvironment(const QDir& home, const QString& cache,
                                        const std::string& display);
