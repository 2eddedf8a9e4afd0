#include "document/text/MemoCapacity.h"

#include "document/text/TextBuffer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {
// Kept free of any text for the window, its layout and what the system
// counts beside the program's own memory: this much, or a sixteenth of what
// is available where that is more.
constexpr qint64 Reserve = 16 * 1024 * 1024;
constexpr qint64 ReserveShare = 16;
// Limits from here on are the cgroup's way of saying there is none.
constexpr qint64 NoLimit = qint64(1) << 60;
// The unit of the sizes in /proc files that say "kB".
constexpr qint64 ProcKilobyte = 1024;

// The number after key on a line of a /proc file, times unit.
std::optional<qint64> ProcValue(const char* path, const std::string& key, qint64 unit) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        long long value = 0;
        if (line.compare(0, key.size(), key) == 0 &&
            std::sscanf(line.c_str() + key.size(), "%lld", &value) == 1)
            return qint64(value) * unit;
    }
    return std::nullopt;
}

std::optional<qint64> FileNumber(const std::string& path) {
    std::ifstream file(path);
    long long value = 0;
    if (file >> value)
        return qint64(value);
    return std::nullopt;
}

std::optional<qint64> Smaller(std::optional<qint64> a, std::optional<qint64> b) {
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

// What the memory cgroups of this process and of their parents still allow;
// a container's limit kills a process long before the machine runs short.
// Their usage counts the page cache, of which the inactive part is reclaimed
// before anyone is killed.
std::optional<qint64> CgroupHeadroom() {
    std::optional<qint64> headroom;
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const MemoryCgroups cgroups = MemoryCgroupsOf(line);
        const bool unified = cgroups.unified;
        const char* limitName = unified ? "/memory.max" : "/memory.limit_in_bytes";
        const char* usageName = unified ? "/memory.current" : "/memory.usage_in_bytes";
        const std::string cacheKey = unified ? "inactive_file " : "total_inactive_file ";
        for (const std::string& group : cgroups.directories) {
            // A group without a limit ("max", or the page counter's ceiling)
            // bounds nothing; its usage and statistics are not worth reading.
            const std::optional<qint64> limit = FileNumber(group + limitName);
            const std::optional<qint64> usage =
                limit && *limit < NoLimit ? FileNumber(group + usageName) : std::nullopt;
            if (usage) {
                const qint64 cache =
                    ProcValue((group + "/memory.stat").c_str(), cacheKey, 1).value_or(0);
                headroom = Smaller(headroom, std::max<qint64>(0, *limit - (*usage - cache)));
            }
        }
    }
    return headroom;
}

// What the address-space and data limits of this process still allow.
std::optional<qint64> LimitHeadroom() {
    std::optional<qint64> headroom;
    const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    for (const auto& [resource, key] : limits) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            continue;
        const qint64 used = ProcValue("/proc/self/status", key, ProcKilobyte).value_or(0);
        headroom = Smaller(headroom, std::max<qint64>(0, qint64(limit.rlim_cur) - used));
    }
    return headroom;
}
} // namespace

// Each line reads id:controllers:path; the unified hierarchy's has no
// controllers.
MemoryCgroups MemoryCgroupsOf(const std::string& line) {
    MemoryCgroups cgroups;
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos)
        return cgroups;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    cgroups.unified = controllers.empty();
    if (!cgroups.unified && controllers.find("memory") == std::string::npos)
        return cgroups;
    const std::string root = cgroups.unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    std::string group = line.substr(second + 1);
    if (!group.empty() && group.front() != '/')
        group.insert(0, 1, '/');
    for (;;) {
        while (!group.empty() && group.back() == '/')
            group.pop_back();
        cgroups.directories.push_back(root + group);
        if (group.empty())
            return cgroups;
        // What is left begins with '/', so there is one to cut at.
        group.resize(group.rfind('/'));
    }
}

std::optional<qint64> AvailableMemory() {
    const std::optional<qint64> machine = ProcValue("/proc/meminfo", "MemAvailable:", ProcKilobyte);
    return Smaller(Smaller(machine, CgroupHeadroom()), LimitHeadroom());
}

qint64 MemoIndexBytes(qint64 bytes) {
    const qint64 blocks = bytes / TextBuffer::BlockSize + 1;
    const qint64 windows = bytes / TextBlock::Window + blocks;
    return windows * qint64(sizeof(quint32)) + blocks * qint64(sizeof(TextBlock));
}

bool MemoCanTake(qint64 bytes) {
    if (bytes < 0)
        return false;
    const std::optional<qint64> available = AvailableMemory();
    if (!available)
        return true;
    const qint64 reserve = std::max(Reserve, *available / ReserveShare);
    return bytes <= *available - reserve;
}
