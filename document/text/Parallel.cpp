#include "document/text/Parallel.h"

#include <algorithm>
#include <exception>
#include <sched.h>
#include <thread>
#include <vector>

namespace {
// More threads than this only contend for memory bandwidth.
constexpr unsigned MostThreads = 8;
// The processors this process may run on: a process held to a few (taskset,
// a container's set of CPUs) gains nothing from more threads.
unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

} // namespace

size_t ParallelParts(qsizetype size, qsizetype minimum) {
    const unsigned threads = std::clamp(UsableProcessors(), 1u, MostThreads);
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
