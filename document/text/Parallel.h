#pragma once

#include <QtGlobal>
#include <functional>

// How many parts it is worth cutting work of the given size into, each at
// least minimum, for the threads the machine has.
size_t ParallelParts(qsizetype size, qsizetype minimum);

// Where part of parts, cut evenly from size, begins; part == parts gives size.
inline qsizetype PartBound(qsizetype size, size_t part, size_t parts) {
    return size * qsizetype(part) / qsizetype(parts);
}

// Runs work(part) for every part in [0, parts), each on a thread of its own
// but the first, which runs on the caller; all are done when it returns. A
// part whose thread cannot start runs on the caller. Rethrows the first
// failure.
void RunInParallel(size_t parts, const std::function<void(size_t part)>& work);
