#include "document/view/MemoLayout.h"

#include "document/text/TextBuffer.h"

#include <algorithm>
#include <limits>
#include <vector>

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
        if (pos <= buffer_.Size())
            cache_.erase(KeyOf(spans_.At(pos)));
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

// A whole line's span starts where the line does; only a row of a long line
// needs the line's start looked up.
MemoLayout::Key MemoLayout::KeyOf(const MemoSpan& span) const {
    return {span.line, span.singleRow ? span.start - buffer_.LineStart(span.line) : 0};
}

std::shared_ptr<const MemoSpanLayout> MemoLayout::Get(const MemoSpan& span) {
    const Key key = KeyOf(span);
    if (const auto found = cache_.find(key); found != cache_.end()) {
        MemoSpanLayout& kept = *found->second;
        MemoSpan renumbered = kept.Span();
        renumbered.index = span.index;
        if (renumbered == span) {
            kept.Renumber(span.index);
            return found->second;
        }
        cachedBytes_ -= CachedBytes(kept.Span());
        cache_.erase(found);
    }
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

// In place: a key in a text scrolled through keeps thousands of layouts, and
// rebuilding the map for each would cost more than the key's own work.
void MemoLayout::Edited(const MemoChange& change) {
    const qsizetype lineShift = change.newLastLine - change.oldLastLine;
    const qsizetype byteShift = change.inserted - change.removed;
    spans_.Edited(change);
    // Rows of a long line after an edit inside it keep their bytes: their
    // layouts stay, moved with them, for the rows that start there again.
    const bool withinLine =
        change.oldLastLine == change.firstLine && change.newLastLine == change.firstLine;
    const qsizetype editEnd = change.pos + change.removed;
    std::vector<decltype(cache_)::node_type> moved;
    auto it = cache_.lower_bound({change.firstLine, std::numeric_limits<qsizetype>::min()});
    for (; it != cache_.end() && it->first.first <= change.oldLastLine;) {
        const MemoSpan& span = it->second->Span();
        if (it->first.first == change.firstLine && spans_.Kept(span)) {
            ++it;
        } else if (withinLine && span.singleRow && span.start >= editEnd) {
            moved.push_back(cache_.extract(it++));
        } else {
            cachedBytes_ -= CachedBytes(span);
            it = cache_.erase(it);
        }
    }
    for (auto& node : moved) {
        node.mapped()->Move(0, byteShift);
        node.key().second += byteShift;
        cache_.insert(it, std::move(node));
    }
    if (lineShift == 0) {
        for (; it != cache_.end(); ++it)
            it->second->Move(0, byteShift);
        return;
    }
    // Every later key moves by the same lines, past the edited ones: their
    // order stays, and they go back at the end.
    std::vector<decltype(cache_)::node_type> later;
    while (it != cache_.end())
        later.push_back(cache_.extract(it++));
    for (auto& node : later) {
        node.mapped()->Move(lineShift, byteShift);
        node.key().first += lineShift;
        cache_.insert(cache_.end(), std::move(node));
    }
}
