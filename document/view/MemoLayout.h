#pragma once

#include "document/text/MemoDocument.h"
#include "document/view/MemoSpanLayout.h"
#include "document/view/MemoSpans.h"
#include "document/view/MemoStyle.h"

#include <map>
#include <memory>
#include <optional>

class TextBuffer;

// A visual row: one row of a span's layout.
struct MemoRow {
    MemoSpan span;
    int row = 0;
};

// Lays out spans on demand and keeps the recent ones; walks rows. Nothing
// is laid out for a span that is not asked for.
class MemoLayout {
public:
    MemoLayout(const TextBuffer& buffer, const QFont& font);

    const MemoStyle& Style() const { return style_; }
    MemoSpans& Spans() { return spans_; }
    void SetFont(const QFont& font);
    void SetWidth(qreal width);
    void SetPreedit(MemoPreedit preedit);
    const MemoPreedit& Preedit() const { return preedit_; }

    std::shared_ptr<const MemoSpanLayout> Get(const MemoSpan& span);
    std::shared_ptr<const MemoSpanLayout> At(qsizetype pos) { return Get(spans_.At(pos)); }

    MemoRow RowAt(qsizetype pos);
    std::optional<MemoRow> Next(const MemoRow& row);
    std::optional<MemoRow> Previous(const MemoRow& row);
    // Moves up to count rows (negative: up); returns the row reached.
    MemoRow Walk(MemoRow row, qsizetype count);
    qsizetype RowStart(const MemoRow& row) { return Get(row.span)->RowStart(row.row); }

    // Drops what the change made stale and moves what follows it.
    void Edited(const MemoChange& change);
    void Reset();

private:
    // A line and the offset of the span in it: a row of a long line keeps its
    // layout through an edit before it, whatever row it becomes.
    using Key = std::pair<qsizetype, qsizetype>;

    Key KeyOf(const MemoSpan& span) const;
    void DropLayouts();

    const TextBuffer& buffer_;
    MemoStyle style_;
    MemoSpans spans_;
    qreal width_ = 1;
    MemoPreedit preedit_;
    std::map<Key, std::shared_ptr<MemoSpanLayout>> cache_;
    qsizetype cachedBytes_ = 0;
};
