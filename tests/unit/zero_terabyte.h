#pragma once

#include <QByteArray>
#include <QFile>
#include <sys/mman.h>

// A terabyte of readable zero pages that take no memory, or nullptr where the
// system would grant storage for a copy of them as well.
class ZeroTerabyte {
public:
    static constexpr size_t Size = size_t(1) << 40;

    ZeroTerabyte() {
        QByteArray overcommit("0");
        if (QFile mode("/proc/sys/vm/overcommit_memory"); mode.open(QIODevice::ReadOnly)) {
            overcommit = mode.readAll().trimmed();
        }
        if (overcommit != "1") {
            pages_ =
                mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        }
    }
    ~ZeroTerabyte() {
        if (pages_ != MAP_FAILED) {
            munmap(pages_, Size);
        }
    }
    ZeroTerabyte(const ZeroTerabyte&) = delete;
    ZeroTerabyte& operator=(const ZeroTerabyte&) = delete;

    const char* Data() const {
        return pages_ == MAP_FAILED ? nullptr : static_cast<const char*>(pages_);
    }

private:
    void* pages_ = MAP_FAILED;
};
