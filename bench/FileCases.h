#pragma once

#include "Table.h"

#include <QStringList>
#include <string>

// Every file case: generates its file in a temporary folder, measures `cat`
// and `dd conv=fsync` on it, runs the editor side in a child process
// (benchBinary --editor) several times, times its keys to the window's pixels
// and adds the rows to the table. Only the cases whose names hold one of
// only's texts, when it has any.
void RunFileCases(const std::string& benchBinary, const QStringList& only, Table& table);
