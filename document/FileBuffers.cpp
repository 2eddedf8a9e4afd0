#include "document/FileBuffers.h"

#include "document/Exceptions.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {
constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;

// A whole file's text is touched once from end to end; in huge pages that
// costs a fraction of the page faults. Only whole huge pages inside the
// buffer are advised.
void AdviseHugePages(QByteArray& buffer) {
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t end = begin + std::uintptr_t(buffer.size());
    const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = end & ~(HugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
} // namespace

QByteArray NewBuffer(qsizetype size) {
    try {
        QByteArray buffer(size, Qt::Uninitialized);
        AdviseHugePages(buffer);
        return buffer;
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void ResizeBuffer(QByteArray& buffer, qsizetype size) {
    try {
        // Reserving first makes the new capacity exactly the size.
        buffer.reserve(size);
        buffer.resize(size);
        AdviseHugePages(buffer);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
