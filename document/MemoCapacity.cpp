#include "document/MemoCapacity.h"

#include "document/TextBuffer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// The line index takes one position per line; lines of fewer than 32 bytes
// are rare enough to bound it by a quarter of the text.
constexpr qint64 IndexShare = 4;
} // namespace

std::optional<qint64> AvailableMemory() {
    const std::string key = "MemAvailable:";
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        long long kilobytes = 0;
        if (line.compare(0, key.size(), key) == 0 &&
            std::sscanf(line.c_str() + key.size(), "%lld", &kilobytes) == 1)
            return qint64(kilobytes) * 1024;
    }
    return std::nullopt;
}

bool MemoCanHold(qsizetype bytes) {
    if (bytes < 0)
        return false;
    const std::optional<qint64> available = AvailableMemory();
    if (!available)
        return true;
    const qint64 needed =
        qint64(bytes) + qint64(TextBuffer::EditingRoom(bytes)) + qint64(bytes) / IndexShare;
    return needed <= *available / 2;
}
