#pragma once

// Tests that set a memory limit need to know what the process uses and
// whether AddressSanitizer, whose shadow memory no limit leaves room for,
// is in the build.
#include <QtGlobal>
#include <cstring>
#include <fstream>
#include <string>

// A "Vm...:" figure of /proc/self/status, in bytes.
inline qint64 ProcessMemory(const char* key) {
    std::ifstream status("/proc/self/status");
    const size_t length = std::strlen(key);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, key) == 0)
            return qint64(std::stoll(line.substr(length))) * 1024;
    return 0;
}

inline bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
