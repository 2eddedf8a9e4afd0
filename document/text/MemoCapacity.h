#pragma once

#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

// Whether a text of this many bytes fits: the text and its line index may
// take at most half of the memory still available. When the system does not
// tell, the allocation itself decides.
bool MemoCanHold(qsizetype bytes);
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
