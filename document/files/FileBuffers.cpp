#include "document/files/FileBuffers.h"

#include "document/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr qsizetype HugeBufferSize = 4 * 1024 * 1024;
// From this size on the allocator gives every buffer a mapping of its own,
// which grows without a copy.
constexpr qsizetype MappedBufferSize = 32 * 1024 * 1024;

// Room for the CR a normalisation puts before each lone LF, so that text of
// the usual line lengths grows in place.
qsizetype LineBreakRoom(qsizetype size) {
    return std::max<qsizetype>(4096, size / 32);
}

// A whole file's text is touched once from end to end; in huge pages that
// costs a fraction of the page faults. The advice covers every page of the
// buffer, so that its mapping stays one piece that can still grow in place.
void AdviseHugePages(QByteArray& buffer) {
    if (buffer.capacity() < HugeBufferSize)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t end = begin + std::uintptr_t(buffer.capacity()) + 1;
    const std::uintptr_t first = begin & ~(page - 1);
    const std::uintptr_t last = (end + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
} // namespace

qsizetype BufferFootprint(qsizetype size) {
    return size + LineBreakRoom(size);
}

QByteArray NewBuffer(qsizetype size) {
    try {
        QByteArray buffer;
        buffer.reserve(BufferFootprint(size));
        buffer.resize(size);
        AdviseHugePages(buffer);
        return buffer;
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

qsizetype GrowthFootprint(const QByteArray& buffer, qsizetype size) {
    const qsizetype held = buffer.capacity();
    if (held >= size)
        return 0;
    return BufferFootprint(size) - (held >= MappedBufferSize ? held : 0);
}

void ResizeBuffer(QByteArray& buffer, qsizetype size) {
    try {
        if (buffer.capacity() < size)
            buffer.reserve(BufferFootprint(size));
        buffer.resize(size);
        AdviseHugePages(buffer);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
