#pragma once

#include "Table.h"

#include <QString>
#include <string>

// The text area's motions in large files with the accessibility bridge on,
// against the same with it off: on a private X server with a private session
// bus and accessibility bus, as under a desktop with a screen reader.
void RunAccessibleCases(const std::string& benchBinary, Table& table);

// The measuring side, in a process of its own: loads the file into Memo1,
// and with the bridge on reads, on every caret move, the caret's offset and
// its line as a screen reader does. Prints one "name value" line per figure.
int RunAccessibleEditor(int argc, char** argv, const QString& file);
