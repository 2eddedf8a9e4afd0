#include "document/view/MemoParallelWrap.h"

#include "document/text/DisplayCharset.h"
#include "document/text/Parallel.h"
#include "document/text/TextBuffer.h"
#include "document/view/MemoAdvances.h"
#include "document/view/MemoSharedWidths.h"
#include "document/view/MemoStyle.h"
#include "document/view/ThreadFont.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Context = MemoLineWrap::Context;

// The least bytes worth a thread of their own.
constexpr qsizetype PartBytes = 1 << 20;
// How far a thread wraps on before it looks again for rows it shares.
constexpr qsizetype StepBytes = 16 * 1024;
constexpr char32_t Characters = 0x110000;

struct Part {
    qsizetype start; // in the line
    MemoLineWrap wrap;
    // The row of wrap from which a later part's rows are the same, and that
    // part.
    std::optional<size_t> meets;
    size_t joins = 0;
};

// Runs work with a style and widths of its own, all dropped before it
// returns, on the thread whose font engines they hold.
void WithOwnFonts(const Context& context, MemoAdvances::Shared& shared,
                  const std::function<void(const Context&)>& work) {
    // The style's measures are copied, not measured again: its fonts then
    // find their engines only if this thread lays text out.
    MemoStyle style = context.style;
    style.font = ThreadFont(context.style.font);
    style.boxFont = ThreadFont(context.style.boxFont);
    const std::unique_ptr<MemoAdvances> advances = context.advances.ForThread(shared);
    work({context.buffer, style, *advances, context.width});
}

// The first character start at or after offset.
qsizetype CharacterStart(const TextBuffer& buffer, qsizetype lineStart, qsizetype lineEnd,
                         qsizetype offset) {
    QByteArray scratch;
    const qsizetype pos = lineStart + offset;
    const QByteArrayView bytes = buffer.Range(
        pos, std::min<qsizetype>(DisplayCharset::LongestCharacter, lineEnd - pos), scratch);
    qsizetype at = 0;
    while (at < bytes.size() && !DisplayCharset::CanStart(bytes[at]))
        ++at;
    return offset + at;
}

// The characters past ASCII in the bytes [from, to) of the buffer, each once.
std::vector<char32_t> DistinctCharacters(const TextBuffer& buffer, qsizetype from, qsizetype to) {
    constexpr int WordBits = 64;
    using Seen = std::vector<quint64>;
    const size_t parts = ParallelParts(to - from, PartBytes);
    std::vector<Seen> seen(parts, Seen(Characters / WordBits));
    RunInParallel(parts, [&](size_t part) {
        const qsizetype start = from + PartBound(to - from, part, parts);
        const qsizetype end = from + PartBound(to - from, part + 1, parts);
        QByteArray scratch;
        const QByteArrayView bytes = buffer.Range(start, end - start, scratch);
        Seen& mine = seen[part];
        for (qsizetype i = 0; i < bytes.size();) {
            if (uchar(bytes[i]) < 0x80) {
                ++i;
                continue;
            }
            const DisplayCharset::Step step = DisplayCharset::Decode(bytes, i);
            if (step.valid)
                mine[step.code / WordBits] |= quint64(1) << (step.code % WordBits);
            i += step.length;
        }
    });
    std::vector<char32_t> codes;
    for (size_t word = 0; word < Characters / WordBits; ++word) {
        quint64 bits = 0;
        for (const Seen& part : seen)
            bits |= part[word];
        for (; bits != 0; bits &= bits - 1)
            codes.push_back(char32_t(word * WordBits + size_t(std::countr_zero(bits))));
    }
    return codes;
}

// Whether the part's rows from row on meet those of a later part; the
// rows of each later part are as the first round found them.
bool Meets(std::vector<Part>& parts, size_t k, size_t row,
           const std::vector<std::vector<qsizetype>>& found) {
    Part& part = parts[k];
    const std::span<const qsizetype> starts = part.wrap.Starts();
    size_t other = k + 1;
    for (; row < starts.size(); ++row) {
        while (other + 1 < parts.size() && starts[row] >= parts[other + 1].start)
            ++other;
        const std::vector<qsizetype>& theirs = found[other];
        if (std::binary_search(theirs.begin(), theirs.end(), starts[row])) {
            part.meets = row;
            part.joins = other;
            return true;
        }
    }
    return false;
}

// Wraps on past the next part's start until a row is one of a later part's,
// or the rows reach past target.
void GoOn(std::vector<Part>& parts, size_t k, const Context& context, qsizetype line,
          qsizetype target, const std::vector<std::vector<qsizetype>>& found) {
    MemoLineWrap& wrap = parts[k].wrap;
    const std::span<const qsizetype> first = wrap.Starts();
    size_t row =
        size_t(std::lower_bound(first.begin(), first.end(), parts[k + 1].start) - first.begin());
    for (;;) {
        if (Meets(parts, k, row, found))
            return;
        row = size_t(wrap.KnownRows());
        const qsizetype last = wrap.Start(qsizetype(row) - 1);
        if (wrap.Complete() || last > target)
            return;
        wrap.Extend(context, line, last + StepBytes, 0);
    }
}

// The line's rows, from the first part through the parts each one meets.
MemoAheadRows Joined(const std::vector<Part>& parts) {
    MemoAheadRows rows;
    size_t part = 0, from = 1;
    for (;;) {
        const std::span<const qsizetype> starts = parts[part].wrap.Starts();
        const std::optional<size_t> meets = parts[part].meets;
        const size_t until = meets.value_or(starts.size());
        rows.starts.insert(rows.starts.end(), starts.begin() + qsizetype(from),
                           starts.begin() + qsizetype(until));
        if (!meets) {
            rows.complete = parts[part].wrap.Complete();
            return rows;
        }
        const qsizetype at = starts[*meets];
        part = parts[part].joins;
        const std::span<const qsizetype> theirs = parts[part].wrap.Starts();
        from = size_t(std::lower_bound(theirs.begin(), theirs.end(), at) - theirs.begin());
    }
}

} // namespace

MemoAheadRows WrapAhead(const MemoLineWrap& wrap, const Context& context, qsizetype line,
                        qsizetype target) {
    const qsizetype lineStart = context.buffer.LineStart(line);
    const qsizetype lineEnd = context.buffer.LineEnd(line);
    const qsizetype from = wrap.Start(wrap.KnownRows() - 1);
    const qsizetype to = std::min(lineEnd - lineStart, target);
    const size_t count = ParallelParts(to - from, PartBytes);
    if (count < 2)
        return {};
    context.advances.MeasureCharacters(
        DistinctCharacters(context.buffer, lineStart + from, lineStart + to));
    MemoAdvances::Shared shared;
    std::vector<Part> parts;
    for (size_t k = 0; k < count; ++k) {
        const qsizetype start = k == 0 ? from
                                       : CharacterStart(context.buffer, lineStart, lineEnd,
                                                        from + PartBound(to - from, k, count));
        parts.push_back({start, MemoLineWrap(wrap, start), std::nullopt});
    }
    RunInParallel(count, [&](size_t k) {
        WithOwnFonts(context, shared, [&](const Context& own) {
            parts[k].wrap.Extend(own, line, k + 1 < count ? parts[k + 1].start - 1 : target, 0);
        });
    });
    std::vector<std::vector<qsizetype>> found;
    for (const Part& part : parts)
        found.emplace_back(part.wrap.Starts().begin(), part.wrap.Starts().end());
    RunInParallel(count - 1, [&](size_t k) {
        WithOwnFonts(context, shared,
                     [&](const Context& own) { GoOn(parts, k, own, line, target, found); });
    });
    return Joined(parts);
}
