#include "document/view/MemoLayout.h"

#include "document/text/TextBuffer.h"

#include <algorithm>

namespace {
// Bound on the bytes of the kept layouts: many screens of ordinary text.
constexpr qsizetype CacheBytes = 4 * 1024 * 1024;
} // namespace

MemoLayout::MemoLayout(const TextBuffer& buffer, const QFont& font)
    : buffer_(buffer), style_(font), blocks_(buffer, style_) {
    blocks_.Restyle(width_);
}

void MemoLayout::SetFont(const QFont& font) {
    style_ = MemoStyle(font);
    blocks_.Restyle(width_);
    DropLayouts();
}

void MemoLayout::SetWidth(qreal width) {
    width = std::max<qreal>(width, style_.boxWidth);
    if (width == width_)
        return;
    width_ = width;
    blocks_.SetWidth(width_);
    DropLayouts();
}

void MemoLayout::SetPreedit(MemoPreedit preedit) {
    const auto drop = [this](qsizetype pos) {
        if (pos <= buffer_.Size()) {
            const MemoSpan block = blocks_.At(pos);
            cache_.erase({block.line, block.segment});
        }
    };
    if (preedit_.Active())
        drop(preedit_.pos);
    preedit_ = std::move(preedit);
    if (preedit_.Active())
        drop(preedit_.pos);
}

void MemoLayout::Reset() {
    blocks_.Reset();
    DropLayouts();
}

void MemoLayout::DropLayouts() {
    cache_.clear();
    cachedBytes_ = 0;
}

std::shared_ptr<const MemoSpanLayout> MemoLayout::Get(const MemoSpan& block) {
    const Key key{block.line, block.segment};
    if (const auto found = cache_.find(key); found != cache_.end())
        return found->second;
    if (cachedBytes_ > CacheBytes)
        DropLayouts();
    QByteArray scratch;
    const QByteArrayView bytes = buffer_.Range(block.start, block.end - block.start, scratch);
    auto layout = std::make_shared<MemoSpanLayout>(block, bytes, style_, width_, preedit_);
    cache_.emplace(key, layout);
    cachedBytes_ += block.end - block.start + 1;
    return layout;
}

MemoRow MemoLayout::RowAt(qsizetype pos) {
    const auto layout = At(pos);
    return {layout->Block(), layout->RowOf(pos)};
}

std::optional<MemoRow> MemoLayout::Next(const MemoRow& row) {
    if (row.row + 1 < Get(row.block)->Rows())
        return MemoRow{row.block, row.row + 1};
    const auto next = blocks_.Next(row.block);
    if (!next)
        return std::nullopt;
    return MemoRow{*next, 0};
}

std::optional<MemoRow> MemoLayout::Previous(const MemoRow& row) {
    if (row.row > 0)
        return MemoRow{row.block, row.row - 1};
    const auto previous = blocks_.Previous(row.block);
    if (!previous)
        return std::nullopt;
    return MemoRow{*previous, Get(*previous)->Rows() - 1};
}

MemoRow MemoLayout::Walk(MemoRow row, qsizetype count) {
    for (; count > 0; --count) {
        const auto next = Next(row);
        if (!next)
            break;
        row = *next;
    }
    for (; count < 0; ++count) {
        const auto previous = Previous(row);
        if (!previous)
            break;
        row = *previous;
    }
    return row;
}

void MemoLayout::Edited(const MemoChange& change) {
    const qsizetype lineShift = change.newLastLine - change.oldLastLine;
    const qsizetype byteShift = change.inserted - change.removed;
    blocks_.Edited(change);
    std::map<Key, std::shared_ptr<MemoSpanLayout>> kept;
    cachedBytes_ = 0;
    for (auto& [key, layout] : cache_) {
        const bool edited = key.first >= change.firstLine && key.first <= change.oldLastLine;
        if (edited && !(key.first == change.firstLine && blocks_.Kept(layout->Block())))
            continue;
        Key newKey = key;
        if (key.first > change.oldLastLine) {
            layout->Move(lineShift, byteShift);
            newKey.first += lineShift;
        }
        cachedBytes_ += layout->Block().end - layout->Block().start + 1;
        kept.emplace(newKey, std::move(layout));
    }
    cache_ = std::move(kept);
}
