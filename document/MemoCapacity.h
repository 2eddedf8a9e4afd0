#pragma once

#include <QtGlobal>
#include <optional>

// Whether a text of this many bytes fits: the buffer and its line index may
// take at most half of the memory still available. Unknown when the system
// does not tell (then the allocation itself decides).
bool MemoCanHold(qsizetype bytes);
std::optional<qint64> AvailableMemory();
