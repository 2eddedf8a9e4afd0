#pragma once

#include "document/view/MemoAdvances.h"
#include "document/view/MemoLineWrap.h"

#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>

class TextBuffer;
struct MemoChange;
struct MemoStyle;

// A span is what is laid out in one piece: a whole line, wrapped by the
// layout, or for a line longer than LongLineBytes one row of it, wrapped by
// the line's MemoLineWrap, so that a very long line is laid out only where it
// is visible and its rows are found without laying it out.
struct MemoSpan {
    qsizetype line = 0;
    qsizetype index = 0; // in its line: 0, or the row of a long line
    qsizetype start = 0; // first byte
    qsizetype end = 0;   // one past the last byte, before the line's CR LF
    bool lastInLine = true;
    bool singleRow = false; // already wrapped: laid out as one row

    bool operator==(const MemoSpan&) const = default;
};

class MemoSpans {
public:
    static constexpr qsizetype LongLineBytes = 16384;

    MemoSpans(const TextBuffer& buffer, const MemoStyle& style);

    // After a change of the style's font.
    void Restyle(qreal width);
    void SetWidth(qreal width);
    // Forgets every line's rows.
    void Reset() { wraps_.clear(); }

    // The span holding pos; a line's end belongs to its last span.
    MemoSpan At(qsizetype pos);
    std::optional<MemoSpan> Next(const MemoSpan& span);
    std::optional<MemoSpan> Previous(const MemoSpan& span);
    MemoSpan Make(qsizetype line, qsizetype index);
    qsizetype SpanCount(qsizetype line);
    // Whether the span of pos is known without wrapping more of its line.
    bool Known(qsizetype pos) const;

    // Follows a change: rows of an edited long line before the edit stay.
    void Edited(const MemoChange& change);
    // Whether the span kept its bytes and bounds through the last change of
    // its line.
    bool Kept(const MemoSpan& span) const;

private:
    bool Long(qsizetype line) const;
    MemoLineWrap& WrapOf(qsizetype line, qsizetype offset, qsizetype rows);

    const TextBuffer& buffer_;
    const MemoStyle& style_;
    std::unique_ptr<MemoAdvances> advances_;
    qreal width_ = 1;
    std::map<qsizetype, MemoLineWrap> wraps_;
};
