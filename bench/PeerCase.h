#pragma once

#include "Table.h"

#include <QStringList>
#include <string>

// The real program beside the peer editors that are installed: for each file
// whose case name holds one of only's texts (every file when only is empty),
// round by round each editor in turn on a private X server, the open, the
// keys to the screen's pixels and the peak memory; a row for each peer
// against the real program's figures of the same rounds.
void RunPeerCases(const std::string& peroBinary, const QStringList& only, Table& table);
