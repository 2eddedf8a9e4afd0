#include "document/TextBlockIndexing.h"

#include "document/Exceptions.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace {
// Below this a thread costs more than it saves.
constexpr size_t BlocksPerWorker = 64;
constexpr unsigned MostWorkers = 8;

void IndexRange(std::vector<TextBlock>& blocks, size_t from, size_t to) {
    for (size_t at = from; at < to; ++at)
        blocks[at].Index(at > 0 && blocks[at - 1].Last() == '\r');
}

// Each worker indexes its own stretch of blocks and reads no list but its
// own, so they share nothing that changes.
class Workers {
public:
    explicit Workers(std::vector<TextBlock>& blocks, size_t count)
        : blocks_(blocks), count_(count), failures_(count) {}

    void Run() {
        std::vector<std::jthread> threads;
        size_t started = 1;
        try {
            for (; started < count_; ++started)
                threads.emplace_back([this, started] { Work(started); });
        } catch (const std::system_error&) {
            // The stretches no thread took are done here.
        }
        for (size_t part = started; part < count_; ++part)
            Work(part);
        Work(0);
        threads.clear();
        for (const std::exception_ptr& failure : failures_)
            if (failure)
                std::rethrow_exception(failure);
    }

private:
    void Work(size_t part) {
        try {
            const size_t total = blocks_.size();
            IndexRange(blocks_, total * part / count_, total * (part + 1) / count_);
        } catch (...) {
            failures_[part] = std::current_exception();
        }
    }

    std::vector<TextBlock>& blocks_;
    size_t count_;
    std::vector<std::exception_ptr> failures_;
};
} // namespace

void IndexBlocks(std::vector<TextBlock>& blocks) {
    const size_t count = std::clamp<size_t>(
        blocks.size() / BlocksPerWorker, 1,
        std::min(MostWorkers, std::max(1u, std::thread::hardware_concurrency())));
    try {
        Workers(blocks, count).Run();
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
