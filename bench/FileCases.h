#pragma once

#include "Table.h"

#include <string>

// Every file case: generates its file in a temporary folder, measures `cat`
// and `dd conv=fsync` on it, runs the editor side in a child process
// (benchBinary --editor) and adds the rows to the table.
void RunFileCases(const std::string& benchBinary, Table& table);
