#include "document/LineIndex.h"

#include "document/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace {

// Calls found(offset) with the offset after the LF of each CR LF pair in
// bytes; crBefore tells whether the byte before them is a CR.
template <class Found> void ForEachBreak(QByteArrayView bytes, bool crBefore, Found found) {
    if (bytes.isEmpty()) {
        return;
    }
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype from = 0;
    while (const void* hit = std::memchr(data + from, '\n', size_t(size - from))) {
        const qsizetype lf = static_cast<const char*>(hit) - data;
        if (lf > 0 ? data[lf - 1] == '\r' : crBefore) {
            found(lf + 1);
        }
        from = lf + 1;
    }
}

qsizetype CountBreaks(QByteArrayView bytes, bool crBefore) {
    qsizetype count = 0;
    ForEachBreak(bytes, crBefore, [&count](qsizetype) { ++count; });
    return count;
}

// The index of a large text is written from end to end as it is built; in
// huge pages that costs a fraction of the page faults. Only advice: a refusal
// changes nothing.
void AdviseHugePages(void* block, size_t bytes) {
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (bytes < 4 * HugePage) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(HugePage - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Room beyond what is needed, so that growing stays rare.
qsizetype Slack(qsizetype entries) {
    return std::max<qsizetype>(256, entries / 64);
}

} // namespace

qsizetype LineIndex::Start(qsizetype line) const {
    if (line == 0) {
        return 0;
    }
    const qsizetype at = line - 1;
    return at < gapAt_ ? starts_[at] : textSize_ - starts_[at + GapLength()];
}

qsizetype LineIndex::LineOf(qsizetype pos) const {
    const qsizetype* before = starts_.get();
    const qsizetype below = std::upper_bound(before, before + gapAt_, pos) - before;
    if (below < gapAt_) {
        return below;
    }
    // After the gap, distances from the end fall as the starts rise.
    const qsizetype* after = before + gapAt_ + GapLength();
    const qsizetype* end = before + capacity_;
    const qsizetype least = textSize_ - pos;
    return gapAt_ +
           (std::partition_point(after, end, [least](qsizetype d) { return d >= least; }) - after);
}

void LineIndex::Build(QByteArrayView text) {
    LineIndex fresh;
    fresh.textSize_ = text.size();
    // Most texts have lines longer than 32 bytes; more room is made if not.
    fresh.Resize(text.size() / 32 + 16);
    ForEachBreak(text, false, [&fresh](qsizetype start) {
        if (fresh.breaks_ == fresh.capacity_) {
            fresh.Resize(fresh.capacity_ * 2);
        }
        fresh.Push(start);
    });
    fresh.Resize(fresh.breaks_ + Slack(fresh.breaks_));
    *this = std::move(fresh);
}

void LineIndex::Replace(qsizetype pos, qsizetype removed, QByteArrayView inserted, bool crBefore,
                        bool lfAfter) {
    // The starts in (pos, pos + removed + 1] belong to pairs that the edit
    // touches; they go, and the pairs of the new bytes and of both edges come.
    // The line of a position is the number of starts after 0 up to it.
    const qsizetype first = LineOf(pos);
    const qsizetype last = LineOf(pos + removed + 1);
    const bool lastIsCr = inserted.isEmpty() ? crBefore : inserted.back() == '\r';
    const bool pairAtEnd = lastIsCr && lfAfter;
    const qsizetype added = CountBreaks(inserted, crBefore) + (pairAtEnd ? 1 : 0);
    Reserve(added - (last - first));

    MoveGapTo(first);
    breaks_ -= last - first;
    textSize_ += inserted.size() - removed;
    ForEachBreak(inserted, crBefore, [this, pos](qsizetype offset) { Push(pos + offset); });
    if (pairAtEnd) {
        Push(pos + inserted.size() + 1);
    }
}

void LineIndex::Resize(qsizetype capacity) {
    if (capacity > std::numeric_limits<qsizetype>::max() / qsizetype(sizeof(qsizetype))) {
        Raise<EOutOfMemory>();
    }
    const qsizetype oldGap = GapLength();
    const qsizetype newGap = capacity - breaks_;
    const qsizetype tail = capacity_ - gapAt_ - oldGap;
    const size_t bytes = size_t(std::max<qsizetype>(capacity, 1)) * sizeof(qsizetype);
    if (capacity < capacity_) {
        MoveTail(oldGap, newGap, tail);
        capacity_ = capacity;
        // Should shrinking fail, the larger block serves as well.
        if (void* shrunk = std::realloc(starts_.get(), bytes)) {
            Adopt(shrunk);
        }
        return;
    }
    // A new block rather than realloc: moving a mapping of huge pages to
    // another address splits them one by one, far slower than a copy.
    auto* grown = static_cast<qsizetype*>(std::malloc(bytes));
    if (!grown) {
        Raise<EOutOfMemory>();
    }
    AdviseHugePages(grown, bytes);
    if (starts_) {
        std::memcpy(grown, starts_.get(), size_t(gapAt_) * sizeof(qsizetype));
        std::memcpy(grown + gapAt_ + newGap, starts_.get() + gapAt_ + oldGap,
                    size_t(tail) * sizeof(qsizetype));
    }
    starts_.reset(grown);
    capacity_ = capacity;
}

void LineIndex::Adopt(void* block) {
    static_cast<void>(starts_.release());
    starts_.reset(static_cast<qsizetype*>(block));
}

void LineIndex::MoveTail(qsizetype oldGap, qsizetype newGap, qsizetype tail) {
    qsizetype* at = starts_.get() + gapAt_;
    std::memmove(at + newGap, at + oldGap, size_t(tail) * sizeof(qsizetype));
}

void LineIndex::Reserve(qsizetype extra) {
    if (extra <= GapLength()) {
        return;
    }
    const qsizetype needed = breaks_ + extra;
    if (needed < breaks_ || needed > std::numeric_limits<qsizetype>::max() - Slack(needed)) {
        Raise<EOutOfMemory>();
    }
    Resize(needed + Slack(needed));
}

void LineIndex::MoveGapTo(qsizetype at) {
    qsizetype* starts = starts_.get();
    const qsizetype gap = GapLength();
    for (qsizetype i = gapAt_ - 1; i >= at; --i) {
        starts[i + gap] = textSize_ - starts[i];
    }
    for (qsizetype i = gapAt_; i < at; ++i) {
        starts[i] = textSize_ - starts[i + gap];
    }
    gapAt_ = at;
}
