/*
 * Cuts the document into spans and walks them in either direction. At, Next and Previous find a
 * line and an index, and Make turns these into a span. The bounds of a long line's rows come from
 * wraps_, keyed by line number, whose entries WrapOf creates and extends on demand. Edited moves
 * the keys along with the text, while a new width or font drops all entries.
 */
#include "document/view/MemoSpans.h"

#include "document/text/MemoDocument.h"
#include "document/text/TextBuffer.h"
#include "document/view/MemoStyle.h"

#include <limits>

namespace {
constexpr qsizetype AllRows = std::numeric_limits<qsizetype>::max();
} // namespace

MemoSpans::MemoSpans(const TextBuffer& buffer, const MemoStyle& style)
    : buffer_(buffer), style_(style), advances_(std::make_unique<MemoAdvances>(style.font)) {}

// The advances belong to the old font, and so do the rows measured with them, which SetWidth
// drops.
void MemoSpans::Restyle(qreal width) {
    advances_ = std::make_unique<MemoAdvances>(style_.font);
    SetWidth(width);
}

void MemoSpans::SetWidth(qreal width) {
    width_ = width;
    wraps_.clear();
}

bool MemoSpans::Long(qsizetype line) const {
    return buffer_.LineEnd(line) - buffer_.LineStart(line) > LongLineBytes;
}

// Callers ask for rows up to a byte offset or for a number of rows, and pass 0 for the other. The
// reference holds until the line's entry is removed, since adding to a std::map moves nothing.
MemoLineWrap& MemoSpans::WrapOf(qsizetype line, qsizetype offset, qsizetype rows) {
    MemoLineWrap& wrap = wraps_[line];
    wrap.Extend({buffer_, style_, *advances_, width_}, line, offset, rows);
    return wrap;
}

MemoSpan MemoSpans::Make(qsizetype line, qsizetype index) {
    MemoSpan span;
    span.line = line;
    span.index = index;
    span.start = buffer_.LineStart(line);
    span.end = buffer_.LineEnd(line);
    if (span.end - span.start <= LongLineBytes)
        return span;
    const qsizetype lineStart = span.start;
    // The next row's start too, which tells where this row ends.
    const MemoLineWrap& wrap = WrapOf(line, 0, index + 2);
    span.singleRow = true;
    span.start = lineStart + wrap.Start(index);
    // Row 3 asks for 5 rows; when only 4 are known after that, the line has ended and row 3 keeps
    // the line's end.
    span.lastInLine = index + 1 >= wrap.KnownRows();
    if (!span.lastInLine)
        span.end = lineStart + wrap.Start(index + 1);
    return span;
}

// Wraps a long line to its very end, which Previous also pays for when it steps back into one.
qsizetype MemoSpans::SpanCount(qsizetype line) {
    if (!Long(line))
        return 1;
    return WrapOf(line, 0, AllRows).KnownRows();
}

MemoSpan MemoSpans::At(qsizetype pos) {
    const qsizetype line = buffer_.LineOf(pos);
    if (!Long(line))
        return Make(line, 0);
    const qsizetype offset = pos - buffer_.LineStart(line);
    return Make(line, WrapOf(line, offset, 0).RowOf(offset));
}

bool MemoSpans::Known(qsizetype pos) const {
    const qsizetype line = buffer_.LineOf(pos);
    if (!Long(line))
        return true;
    const auto wrap = wraps_.find(line);
    if (wrap == wraps_.end())
        return false;
    const qsizetype offset = pos - buffer_.LineStart(line);
    // The last known row's end is still open, so the offset must lie before its start: with that
    // start at 480, offset 470 is known and 500 is not.
    return wrap->second.Complete() || wrap->second.Start(wrap->second.KnownRows() - 1) > offset;
}

std::optional<MemoSpan> MemoSpans::Next(const MemoSpan& span) {
    if (!span.lastInLine)
        return Make(span.line, span.index + 1);
    if (span.line + 1 >= buffer_.LineCount())
        return std::nullopt;
    return Make(span.line + 1, 0);
}

std::optional<MemoSpan> MemoSpans::Previous(const MemoSpan& span) {
    if (span.index > 0)
        return Make(span.line, span.index - 1);
    if (span.line == 0)
        return std::nullopt;
    return Make(span.line - 1, SpanCount(span.line - 1) - 1);
}

void MemoSpans::Edited(const MemoChange& change) {
    const qsizetype lineShift = change.newLastLine - change.oldLastLine;
    std::map<qsizetype, MemoLineWrap> kept;
    for (auto& [line, wrap] : wraps_) {
        if (line < change.firstLine) {
            kept.emplace(line, std::move(wrap));
        } else if (line == change.firstLine && Long(line)) {
            const qsizetype offset = change.pos - buffer_.LineStart(line);
            // The sizes are passed on only when the edit stays within one line; if lines were
            // joined or split, the wrap gets just the offset.
            if (change.oldLastLine == line && change.newLastLine == line)
                wrap.Edited(offset, change.removed, change.inserted);
            else
                wrap.Edited(offset);
            kept.emplace(line, std::move(wrap));
        } else if (line > change.oldLastLine) {
            kept.emplace(line + lineShift, std::move(wrap));
        }
    }
    wraps_ = std::move(kept);
}

// The next row must be known too, as its start is this span's end: index 3 needs 5 known rows.
bool MemoSpans::Kept(const MemoSpan& span) const {
    if (!span.singleRow)
        return false;
    const auto wrap = wraps_.find(span.line);
    return wrap != wraps_.end() && span.index + 1 < wrap->second.KnownRows();
}
