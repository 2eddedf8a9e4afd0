#include "document/FileBuffers.h"

#include "document/Exceptions.h"
#include "document/TextBuffer.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr qsizetype HugeBufferSize = 4 * 1024 * 1024;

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

// The text area edits in the room a buffer has beyond its text; with that
// room given here, its first edit needs no copy of the whole text.
QByteArray NewBuffer(qsizetype size) {
    try {
        QByteArray buffer;
        buffer.reserve(size + TextBuffer::EditingRoom(size));
        buffer.resize(size);
        AdviseHugePages(buffer);
        return buffer;
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void ResizeBuffer(QByteArray& buffer, qsizetype size) {
    try {
        if (buffer.capacity() < size)
            buffer.reserve(size + TextBuffer::EditingRoom(size));
        buffer.resize(size);
        AdviseHugePages(buffer);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
