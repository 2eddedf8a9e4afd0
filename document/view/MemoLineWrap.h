#pragma once

#include <QtGlobal>
#include <span>
#include <vector>

class MemoAdvances;
class TextBuffer;
struct MemoStyle;

// Where the rows of one long line start, as offsets from the line's start,
// found from the top as far as they are asked for. Plain ASCII is wrapped
// from measured advances, text of any script from measured pieces between
// break opportunities; what neither models (tabs, boxes) is laid out in
// windows of bounded size.
class MemoLineWrap {
public:
    // What wrapping needs besides the line.
    struct Context {
        const TextBuffer& buffer;
        const MemoStyle& style;
        MemoAdvances& advances;
        qreal width;
    };

    MemoLineWrap() = default;
    // Rows of the same line from a row taken to start at rowStart, wrapped on
    // the calling thread alone.
    MemoLineWrap(const MemoLineWrap& line, qsizetype rowStart);

    qsizetype KnownRows() const { return qsizetype(starts_.size()); }
    bool Complete() const { return complete_; }
    qsizetype Start(qsizetype row) const { return starts_[size_t(row)]; }
    std::span<const qsizetype> Starts() const { return starts_; }
    // The row that holds an offset, among the known rows.
    qsizetype RowOf(qsizetype offset) const;

    // Wraps until the row holding offset, and count rows, are known (or the
    // line is done).
    void Extend(const Context& context, qsizetype line, qsizetype offset, qsizetype count);
    // Forgets the rows that an edit at offset may change: the greedy wrap can
    // pull the start of an edited word back onto the row before it.
    void Edited(qsizetype offset);
    // Follows an edit inside the line, which neither ends it nor joins the
    // next: removed bytes at offset replaced by inserted ones. The rows from
    // a little before it are wrapped anew; those well past it are kept
    // aside, and once a new row starts where a kept one does, the rest are
    // taken back: greedy rows that start alike go on alike.
    void Edited(qsizetype offset, qsizetype removed, qsizetype inserted);

private:
    void Forget(qsizetype offset);
    void Rejoin(size_t from);
    void WrapChunk(const Context& context, qsizetype line, qsizetype lineStart, qsizetype lineEnd);
    bool StartTakesScript(const Context& context, qsizetype lineStart, qsizetype lineEnd);
    qsizetype AfterWordBrokenScript(const Context& context, qsizetype lineStart) const;
    static qsizetype LetterBefore(const Context& context, qsizetype lineStart, qsizetype pos);
    bool WrapPieces(const Context& context, qsizetype lineStart, qsizetype lineEnd,
                    qsizetype reach);
    void LayOutWindow(const Context& context, qsizetype line, qsizetype lineStart,
                      qsizetype lineEnd);

    std::vector<qsizetype> starts_{0};
    bool complete_ = false;
    // Where the line's first letter stands (-1 until looked for), and whether
    // it may be of a script the scan does not know.
    qsizetype firstLetter_ = -1;
    bool scriptFollows_ = false;
    // Whether a long way ahead is wrapped by several threads.
    bool shared_ = true;
    // Rows past the last edit, in the text as it is now, and whether they
    // reached the line's end; where that edit was.
    std::vector<qsizetype> kept_;
    bool keptComplete_ = false;
    qsizetype keptFrom_ = 0;
};
