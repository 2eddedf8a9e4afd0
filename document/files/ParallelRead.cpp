/*
 * Fills one buffer from several threads, each reading its own range of the file with ReadPart and
 * noting the bytes it got in its own slot of moved. The slots are added up once the threads are
 * done.
 */
#include "document/files/ParallelRead.h"

#include "document/files/FileErrors.h"
#include "document/text/Parallel.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {
constexpr qint64 PartBytes = 8 * 1024 * 1024;

// The bytes of [from, to) that came before the file ended.
qint64 ReadPart(int handle, qint64 offset, char* buffer, qint64 from, qint64 to) {
    qint64 done = 0;
    while (from + done < to) {
        // pread leaves the shared file position alone, so the threads can use one handle. It may
        // return less than asked, hence the loop.
        const ssize_t moved = ::pread(handle, buffer + from + done, size_t(to - from - done),
                                      off_t(offset + from + done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            Raise<EReadError>();
        if (moved == 0)
            break;
        done += moved;
    }
    return done;
}
} // namespace

qint64 ReadFileInParallel(int handle, qint64 offset, char* buffer, qint64 count) {
    const size_t parts = ParallelParts(count, PartBytes);
    const auto bound = [count, parts](size_t part) { return PartBound(count, part, parts); };
    std::vector<qint64> moved(parts);
    RunInParallel(parts, [&](size_t part) {
        moved[part] = ReadPart(handle, offset, buffer, bound(part), bound(part + 1));
    });
    // A file that shrank meanwhile gives what it had up to its new end.
    qint64 filled = 0;
    // Stops at the first short part, as bytes after a gap do not count: parts of 8 bytes that got
    // 8, 3 and 0 give 11.
    for (size_t part = 0; part < parts; ++part) {
        filled += moved[part];
        if (moved[part] < bound(part + 1) - bound(part))
            break;
    }
    return filled;
}
