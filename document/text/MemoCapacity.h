#pragma once

#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

// The memory the line index of a text of this many bytes takes.
qint64 MemoIndexBytes(qint64 bytes);
// Whether this many more bytes can be had: what is still available, less a
// reserve for the rest of the program. When the system does not tell, the
// allocation itself decides.
bool MemoCanTake(qint64 bytes);
// The least of what the machine, the memory cgroups of this process and its
// resource limits still allow; none when none of them tells.
std::optional<qint64> AvailableMemory();

// The memory cgroups that one line of /proc/self/cgroup puts this process
// in: the directory of its own group first, then of each parent up to the
// hierarchy's root. None for another controller's line or a malformed one;
// a path without a leading '/' is read from the root.
struct MemoryCgroups {
    // The unified hierarchy (cgroup v2), whose files have other names.
    bool unified = false;
    std::vector<std::string> directories;
};
MemoryCgroups MemoryCgroupsOf(const std::string& line);
