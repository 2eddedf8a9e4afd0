#pragma once

#include <QtGlobal>
#include <optional>

// Whether a text of this many bytes fits: the buffer with its editing room and
// its line index may take at most half of the memory still available. When
// the system does not tell, the allocation itself decides.
bool MemoCanHold(qsizetype bytes);
std::optional<qint64> AvailableMemory();
