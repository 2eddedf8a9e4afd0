#include "document/view/MemoLayout.h"

#include "document/text/TextBuffer.h"

#include <algorithm>

namespace {
// Bound on the bytes of the kept layouts: many screens of ordinary text.
constexpr qsizetype CacheBytes = 4 * 1024 * 1024;

// What a kept layout counts for: its bytes, and one so that an empty line
// counts too.
qsizetype CachedBytes(const MemoSpan& span) {
    return span.end - span.start + 1;
}
} // namespace

MemoLayout::MemoLayout(const TextBuffer& buffer, const QFont& font)
    : buffer_(buffer), style_(font), spans_(buffer, style_) {
    spans_.Restyle(width_);
}

void MemoLayout::SetFont(const QFont& font) {
    style_ = MemoStyle(font);
    spans_.Restyle(width_);
    DropLayouts();
}

void MemoLayout::SetWidth(qreal width) {
    width = std::max<qreal>(width, style_.boxWidth);
    if (width == width_)
        return;
    width_ = width;
    spans_.SetWidth(width_);
    DropLayouts();
}

void MemoLayout::SetPreedit(MemoPreedit preedit) {
    const auto drop = [this](qsizetype pos) {
        if (pos <= buffer_.Size()) {
            const MemoSpan span = spans_.At(pos);
            cache_.erase({span.line, span.index});
        }
    };
    if (preedit_.Active())
        drop(preedit_.pos);
    preedit_ = std::move(preedit);
    if (preedit_.Active())
        drop(preedit_.pos);
}

void MemoLayout::Reset() {
    spans_.Reset();
    DropLayouts();
}

void MemoLayout::DropLayouts() {
    cache_.clear();
    cachedBytes_ = 0;
}

std::shared_ptr<const MemoSpanLayout> MemoLayout::Get(const MemoSpan& span) {
    const Key key{span.line, span.index};
    if (const auto found = cache_.find(key); found != cache_.end())
        return found->second;
    if (cachedBytes_ > CacheBytes)
        DropLayouts();
    QByteArray scratch;
    const QByteArrayView bytes = buffer_.Range(span.start, span.end - span.start, scratch);
    auto layout = std::make_shared<MemoSpanLayout>(span, bytes, style_, width_, preedit_);
    cache_.emplace(key, layout);
    cachedBytes_ += CachedBytes(span);
    return layout;
}

MemoRow MemoLayout::RowAt(qsizetype pos) {
    const auto layout = At(pos);
    return {layout->Span(), layout->RowOf(pos)};
}

std::optional<MemoRow> MemoLayout::Next(const MemoRow& row) {
    if (row.row + 1 < Get(row.span)->Rows())
        return MemoRow{row.span, row.row + 1};
    const auto next = spans_.Next(row.span);
    if (!next)
        return std::nullopt;
    return MemoRow{*next, 0};
}

std::optional<MemoRow> MemoLayout::Previous(const MemoRow& row) {
    if (row.row > 0)
        return MemoRow{row.span, row.row - 1};
    const auto previous = spans_.Previous(row.span);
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
    spans_.Edited(change);
    std::map<Key, std::shared_ptr<MemoSpanLayout>> kept;
    cachedBytes_ = 0;
    for (auto& [key, layout] : cache_) {
        const bool edited = key.first >= change.firstLine && key.first <= change.oldLastLine;
        if (edited && !(key.first == change.firstLine && spans_.Kept(layout->Span())))
            continue;
        Key newKey = key;
        if (key.first > change.oldLastLine) {
            layout->Move(lineShift, byteShift);
            newKey.first += lineShift;
        }
        cachedBytes_ += CachedBytes(layout->Span());
        kept.emplace(newKey, std::move(layout));
    }
    cache_ = std::move(kept);
}
