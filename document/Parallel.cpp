/*
 * Splits work over a few threads and returns once all of it is done. ParallelParts decides how
 * many parts a size is worth, and RunInParallel runs part 0 on the calling thread and the others
 * on threads of their own. ParallelIndexOf joins the two to find the first place of a byte.
 */
#include "document/Parallel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// More threads than this only contend for memory bandwidth.
constexpr unsigned MostThreads = 8;
constexpr qsizetype SearchPartBytes = 4 * 1024 * 1024;
} // namespace

size_t ParallelParts(qsizetype size, qsizetype minimum) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads);
    // With a minimum of 4 MiB, 10 MiB makes 2 parts if the machine has two threads; an empty text
    // still makes 1.
    return size_t(std::clamp<qsizetype>(size / std::max<qsizetype>(minimum, 1), 1, threads));
}

void RunInParallel(size_t parts, const std::function<void(size_t part)>& work) {
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        // Leaving this block joins the threads, so failures is complete when it is read below.
        std::vector<std::jthread> threads;
        size_t started = 1;
        try {
            threads.reserve(parts);
            for (; started < parts; ++started)
                threads.emplace_back(run, started);
        } catch (const std::exception&) {
            // What no thread took is done here.
        }
        for (size_t part = started; part < parts; ++part)
            run(part);
        if (parts > 0)
            run(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

qsizetype ParallelIndexOf(QByteArrayView text, char byte) {
    const qsizetype size = text.size();
    const size_t parts = ParallelParts(size, SearchPartBytes);
    // Neighbouring parts share a bound, so no byte is skipped: 10 bytes in 3 parts split at 0, 3,
    // 6 and 10.
    const auto bound = [=](size_t part) { return size * qsizetype(part) / qsizetype(parts); };
    std::vector<const void*> found(parts);
    RunInParallel(parts, [&](size_t part) {
        const qsizetype from = bound(part);
        if (const qsizetype length = bound(part + 1) - from; length > 0)
            found[part] = std::memchr(text.data() + from, byte, size_t(length));
    });
    // Parts lie in text order, so the first hit is the lowest.
    const auto first =
        std::find_if(found.begin(), found.end(), [](const void* hit) { return hit; });
    return first == found.end() ? -1 : static_cast<const char*>(*first) - text.data();
}
