#pragma once

#include "document/view/MemoAdvances.h"

#include <QHash>
#include <QString>
#include <array>
#include <mutex>
#include <optional>

// Widths of runs of text, measured by any of the threads that wrap one line
// together: what one has measured the others take. A width does not depend
// on the thread that measures it, so whichever comes first stands.
template <typename Width> class MemoSharedWidths {
public:
    std::optional<Width> Find(const QString& text) const {
        const Shard& shard = ShardOf(text);
        const std::scoped_lock lock(shard.mutex);
        const auto found = shard.widths.constFind(text);
        if (found == shard.widths.constEnd())
            return std::nullopt;
        return *found;
    }
    void Insert(const QString& text, const Width& width) {
        Shard& shard = ShardOf(text);
        const std::scoped_lock lock(shard.mutex);
        shard.widths.insert(text, width);
    }

private:
    // Threads seldom wait for each other across this many locks.
    static constexpr size_t Shards = 64;
    struct Shard {
        mutable std::mutex mutex;
        QHash<QString, Width> widths;
    };
    const Shard& ShardOf(const QString& text) const { return shards_[qHash(text) % Shards]; }
    Shard& ShardOf(const QString& text) { return shards_[qHash(text) % Shards]; }

    std::array<Shard, Shards> shards_;
};

struct MemoAdvances::Shared {
    MemoSharedWidths<int> shaped;
    MemoSharedWidths<Run> runs;
    MemoSharedWidths<int> overhangs;
};
