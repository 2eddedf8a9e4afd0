#include "document/view/MemoLineWrap.h"

#include "document/text/DisplayCharset.h"
#include "document/text/TextBuffer.h"
#include "document/view/MemoAdvances.h"
#include "document/view/MemoParallelWrap.h"
#include "document/view/MemoSpanLayout.h"
#include "document/view/MemoUnitWrap.h"
#include "document/view/MemoWrapScan.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace {
// Bytes scanned in one piece; many rows at any width.
constexpr qsizetype ChunkBytes = 64 * 1024;
// Bytes wrapped from measured pieces in one piece: rows enough for a few
// screens, few enough for a key.
constexpr qsizetype PieceBytes = 16 * 1024;
// Bytes before a row that the line-breaking rules look back on.
constexpr qsizetype BreakContext = 64;
constexpr qsizetype RegionalIndicatorBytes = 4;
// How far back the script of digits and signs is looked for.
constexpr qsizetype ScriptReach = 4096;
// First size of a window laid out by the layout, and the largest.
constexpr qsizetype WindowBytes = 4096;
constexpr qsizetype MaxWindowBytes = 256 * 1024;
// A row of a window is trusted when it ends this far before the window does:
// the break at its end looks only at a few characters past it.
constexpr qsizetype WindowMargin = 64;
// How far before an edit its effect on earlier rows can reach: the
// character before it and the kerning with it.
constexpr qsizetype EditReach = 16;
// Bytes ahead of the known rows from which the wrap is shared among threads,
// and rows asked for that stand for the whole line.
constexpr qsizetype SharedBytes = 4 << 20;
constexpr qsizetype ManyRows = 1 << 16;
// How far past an edit new rows may go before they are taken not to meet
// the rows kept past it. Rows of fixed-width text may keep out of step, and
// rows of words that start a word apart can take a few hundred kilobytes to
// fall in step; past this, wrapping the rest on threads costs less.
constexpr qsizetype RejoinBytes = 1 << 20;

// The line breaker takes back the breaks inside a number where it ends,
// unless it runs into a sign and then something else: the breaks of a number
// that runs to the end of a text depend on what follows. What may follow,
// for each way of ending.
constexpr QStringView Continuations[] = {u" 1a", u" a", u" )$a", u" $a"};
constexpr QChar JoinerChar = QChar(0x200D);

// The breaks of a text before end, but those after a space, which the
// layout takes whatever the breaker says.
std::vector<int> BreaksBefore(QString text, QStringView continuation, int end) {
    text += continuation;
    std::vector<int> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < end; at = finder.toNextBoundary())
        if (text[at - 1] != u' ')
            breaks.push_back(int(at));
    return breaks;
}

// The first index of text whose break may change with what follows it, or
// nullopt. A letter ends any number, so only what follows the last one is
// looked at, with the letter for context.
std::optional<int> UnsettledBreak(const QString& text) {
    int from = int(text.size());
    while (from > 0 && !(text[from - 1].isLetter() && (from < 2 || text[from - 2] != JoinerChar)))
        --from;
    const int context = std::max(0, from - 1);
    const QString tail = text.sliced(context);
    const int end = int(tail.size());
    const std::vector<int> first = BreaksBefore(tail, Continuations[0], end);
    std::optional<int> unsettled;
    const auto note = [&](int at) {
        unsettled = std::min(unsettled.value_or(context + at), context + at);
    };
    for (const QStringView continuation : std::span(Continuations).subspan(1)) {
        const std::vector<int> other = BreaksBefore(tail, continuation, end);
        const auto [a, b] = std::mismatch(first.begin(), first.end(), other.begin(), other.end());
        if (a != first.end())
            note(*a);
        if (b != other.end())
            note(*b);
    }
    return unsettled;
}

// The rows of a window, after its first, that are the line's: those that
// start well before the window ends, and where a break near its end may
// change with what follows, those whose next row starts before that break.
int TrustedRows(const MemoSpanLayout& layout, qsizetype end, std::optional<qsizetype> unsettled) {
    const auto next = [&](int row) {
        return row + 1 < layout.Rows() ? layout.RowStart(row + 1) : end;
    };
    int rows = layout.Rows() - 1;
    while (rows > 0 &&
           (layout.RowStart(rows) > end - WindowMargin || (unsettled && next(rows) >= *unsettled)))
        --rows;
    return rows;
}
// Where the last letter of the bytes starts (digits, signs and spaces after
// it take its script), or -1 when they hold none.
qsizetype LastLetterStart(QByteArrayView bytes) {
    qsizetype end = bytes.size();
    while (end > 0 && uchar(bytes[end - 1]) < 0x80 && !QChar::isLetter(char32_t(bytes[end - 1])))
        --end;
    if (end == 0)
        return -1;
    qsizetype start = end - 1;
    while (start > 0 && !DisplayCharset::CanStart(bytes[start]))
        --start;
    return start;
}

} // namespace

MemoLineWrap::MemoLineWrap(const MemoLineWrap& line, qsizetype rowStart)
    : starts_{rowStart}, firstLetter_(line.firstLetter_), scriptFollows_(line.scriptFollows_),
      shared_(false) {}

qsizetype MemoLineWrap::RowOf(qsizetype offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return std::max<qsizetype>(0, qsizetype(after - starts_.begin()) - 1);
}

void MemoLineWrap::Extend(const Context& context, qsizetype line, qsizetype offset,
                          qsizetype count) {
    const qsizetype lineStart = context.buffer.LineStart(line);
    const qsizetype lineEnd = context.buffer.LineEnd(line);
    const qsizetype target = count - KnownRows() > ManyRows ? lineEnd - lineStart : offset;
    bool sharedTried = !shared_;
    while (!complete_ && (starts_.back() <= offset || KnownRows() < count)) {
        if (!kept_.empty() && starts_.back() - keptFrom_ > RejoinBytes)
            kept_.clear();
        if (!sharedTried && kept_.empty() && target - starts_.back() >= SharedBytes) {
            sharedTried = true;
            const MemoAheadRows ahead = WrapAhead(*this, context, line, target);
            starts_.insert(starts_.end(), ahead.starts.begin(), ahead.starts.end());
            complete_ = ahead.complete;
            continue;
        }
        const qsizetype before = KnownRows();
        WrapChunk(context, line, lineStart, lineEnd);
        if (KnownRows() == before && !complete_)
            LayOutWindow(context, line, lineStart, lineEnd);
        Rejoin(size_t(before));
    }
}

// Once a new row starts where a kept one does, the kept rows after it are
// the line's.
void MemoLineWrap::Rejoin(size_t from) {
    if (complete_)
        kept_.clear();
    for (size_t row = from; row < starts_.size() && !kept_.empty(); ++row) {
        const auto kept = std::lower_bound(kept_.begin(), kept_.end(), starts_[row]);
        if (kept != kept_.end() && *kept == starts_[row]) {
            starts_.resize(row);
            starts_.insert(starts_.end(), kept, kept_.end());
            complete_ = keptComplete_;
            kept_.clear();
        }
    }
    // Kept rows that the new ones have passed can no longer be met.
    kept_.erase(kept_.begin(), std::upper_bound(kept_.begin(), kept_.end(), starts_.back()));
}

// Digits, signs and spaces that begin a line take the script of what
// follows them, and where that is Thai its word breaker places their breaks
// too: the scan, which knows no scripts, leaves such a start to the pieces.
bool MemoLineWrap::StartTakesScript(const Context& context, qsizetype lineStart,
                                    qsizetype lineEnd) {
    if (firstLetter_ < 0) {
        const qsizetype length = std::min(lineEnd - lineStart, ChunkBytes);
        QByteArray scratch;
        const QByteArrayView bytes = context.buffer.Range(lineStart, length, scratch);
        const auto letter = std::find_if(bytes.begin(), bytes.end(), [](char c) {
            return uchar(c) >= 0x80 || QChar::isLetter(char32_t(uchar(c)));
        });
        firstLetter_ = letter - bytes.begin();
        scriptFollows_ = letter == bytes.end() || uchar(*letter) >= 0x80;
    }
    return scriptFollows_ && starts_.back() < firstLetter_;
}

// Digits, signs and spaces after Thai (or Lao, Khmer, Myanmar) take its
// script, and its word breaker places their breaks: where the row starts
// among such, returns how far back the text of that script ends, for the
// pieces to see it; -1 otherwise.
qsizetype MemoLineWrap::AfterWordBrokenScript(const Context& context, qsizetype lineStart) const {
    const qsizetype rowStart = lineStart + starts_.back();
    const qsizetype from = std::max(lineStart, rowStart - ScriptReach);
    QByteArray scratch;
    const QByteArrayView bytes = context.buffer.Range(from, rowStart - from, scratch);
    const qsizetype start = LastLetterStart(bytes);
    if (start < 0 || uchar(bytes[start]) < 0x80)
        return -1;
    const DisplayCharset::Step step = DisplayCharset::Decode(bytes, start);
    const char32_t code = step.code;
    const bool brokenByWords = (code >= 0x0E00 && code <= 0x0EFF) ||
                               (code >= 0x1000 && code <= 0x109F) ||
                               (code >= 0x1780 && code <= 0x17FF);
    return step.valid && brokenByWords ? rowStart - (from + start) : -1;
}

void MemoLineWrap::WrapChunk(const Context& context, qsizetype line, qsizetype lineStart,
                             qsizetype lineEnd) {
    const qsizetype wordBroken = AfterWordBrokenScript(context, lineStart);
    if (wordBroken >= 0 || StartTakesScript(context, lineStart, lineEnd)) {
        if (!WrapPieces(context, lineStart, lineEnd, std::max<qsizetype>(0, wordBroken)))
            LayOutWindow(context, line, lineStart, lineEnd);
        return;
    }
    const qsizetype rowStart = lineStart + starts_.back();
    const qsizetype from = std::max(lineStart, rowStart - BreakContext);
    const qsizetype length = std::min(lineEnd - from, ChunkBytes);
    QByteArray scratch;
    const QByteArrayView bytes = context.buffer.Range(from, length, scratch);
    const bool endsLine = from + length == lineEnd;
    const qint64 width = qRound64(context.width * MemoAdvances::UnitsPerPixel);
    for (qsizetype pos = rowStart - from;;) {
        const MemoWrapScan scan =
            ScanRow(bytes, pos, from - lineStart, endsLine, width, context.advances);
        switch (scan.outcome) {
        case MemoWrapScan::Outcome::Row:
            pos = scan.next;
            starts_.push_back(from - lineStart + pos);
            continue;
        case MemoWrapScan::Outcome::LineEnd:
            complete_ = true;
            return;
        case MemoWrapScan::Outcome::NeedsLayout:
            if (!WrapPieces(context, lineStart, lineEnd, 0))
                LayOutWindow(context, line, lineStart, lineEnd);
            return;
        case MemoWrapScan::Outcome::NeedsMore:
            return;
        }
    }
}

// Digits, signs and spaces take the script of the letter before them: the
// context of the breaks reaches back to it.
qsizetype MemoLineWrap::LetterBefore(const Context& context, qsizetype lineStart, qsizetype pos) {
    const qsizetype from = std::max(lineStart, pos - ScriptReach);
    QByteArray scratch;
    const QByteArrayView bytes = context.buffer.Range(from, pos - from, scratch);
    qsizetype at = LastLetterStart(bytes);
    if (at < 0)
        return from;
    // Regional indicators pair up into flags from the first of a run.
    const auto indicator = [&](qsizetype i) {
        return i >= 0 && bytes.sliced(i).startsWith("\xF0\x9F\x87") && i + 3 < bytes.size() &&
               uchar(bytes[i + 3]) >= 0xA6;
    };
    while (indicator(at) && indicator(at - RegionalIndicatorBytes))
        at -= RegionalIndicatorBytes;
    return from + at;
}

// Rows of any script from measured pieces, in a chunk from the last known
// row start; false when it found none.
bool MemoLineWrap::WrapPieces(const Context& context, qsizetype lineStart, qsizetype lineEnd,
                              qsizetype reach) {
    const qsizetype rowStart = lineStart + starts_.back();
    // The characters before the row, from which the breaks after its start
    // may depend.
    qsizetype from = LetterBefore(context, lineStart,
                                  std::max(lineStart, rowStart - std::max(BreakContext, reach)));
    qsizetype length = std::min(lineEnd - from, rowStart - from + PieceBytes);
    const bool endsLine = from + length == lineEnd;
    QByteArray scratch;
    QByteArrayView bytes = context.buffer.Range(from, endsLine ? length : length + 1, scratch);
    while (!endsLine && length > 1 && !DisplayCharset::CanStart(bytes[length]))
        --length;
    qsizetype skipped = 0;
    while (from + skipped < rowStart && !DisplayCharset::CanStart(bytes[skipped]))
        ++skipped;
    bytes = bytes.sliced(skipped, length - skipped);
    from += skipped;
    const qint64 width = qRound64(context.width * MemoAdvances::UnitsPerPixel);
    const MemoUnitRows rows = WrapUnits(bytes, rowStart - from, endsLine, width, context.advances);
    for (const qsizetype start : rows.starts)
        starts_.push_back(from - lineStart + start);
    if (rows.lineEnd)
        complete_ = true;
    return rows.lineEnd || !rows.starts.empty();
}

// Rows of text the scan does not model, from the layout itself: a window
// from the last known row start, of which the rows that end well inside it
// are taken.
void MemoLineWrap::LayOutWindow(const Context& context, qsizetype line, qsizetype lineStart,
                                qsizetype lineEnd) {
    const qsizetype from = lineStart + starts_.back();
    for (qsizetype size = WindowBytes;; size *= 2) {
        qsizetype length = std::min(size, lineEnd - from);
        const bool endsLine = from + length == lineEnd;
        QByteArray scratch;
        QByteArrayView bytes = context.buffer.Range(from, endsLine ? length : length + 1, scratch);
        // A window ends before a character, never inside one.
        while (!endsLine && length > 1 && !DisplayCharset::CanStart(bytes[length]))
            --length;
        bytes = bytes.first(length);
        MemoSpan window;
        window.line = line;
        window.start = from;
        window.end = from + bytes.size();
        window.lastInLine = endsLine;
        const MemoSpanLayout layout(window, bytes, context.style, context.width, {});
        int usable = layout.Rows();
        if (!endsLine) {
            std::optional<qsizetype> unsettled;
            if (const auto index = UnsettledBreak(layout.Display().Text()))
                unsettled = layout.PosOfIndex(*index);
            usable = TrustedRows(layout, window.end, unsettled);
            if (usable == 0 && size < MaxWindowBytes)
                continue;
            // A number longer than the largest window: its breaks as they stand.
            if (usable == 0)
                usable = TrustedRows(layout, window.end, std::nullopt);
        }
        for (int row = 1; row <= std::min(usable, layout.Rows() - 1); ++row)
            starts_.push_back(layout.RowStart(row) - lineStart);
        if (endsLine)
            complete_ = true;
        else if (usable == 0)
            starts_.push_back(window.end - lineStart);
        return;
    }
}

void MemoLineWrap::Edited(qsizetype offset) {
    Forget(offset);
    kept_.clear();
}

void MemoLineWrap::Forget(qsizetype offset) {
    if (offset <= firstLetter_)
        firstLetter_ = -1;
    const qsizetype row = offset >= EditReach ? RowOf(offset - EditReach) : 0;
    starts_.resize(size_t(std::max<qsizetype>(1, row)));
    complete_ = false;
}

void MemoLineWrap::Edited(qsizetype offset, qsizetype removed, qsizetype inserted) {
    // Rows that start past the text their breaks look back on are kept,
    // moved with the text after the edit: those known, or where they all lie
    // before it, those kept at an earlier edit. The two are not joined: the
    // rows between them are not known. The kept rows' room is used again, so
    // that a key does not fault in fresh pages for them.
    const qsizetype reach = offset + removed + ScriptReach;
    const auto known = std::lower_bound(starts_.begin(), starts_.end(), reach);
    if (known != starts_.end()) {
        kept_.assign(known, starts_.end());
        keptComplete_ = complete_;
    } else {
        kept_.erase(kept_.begin(), std::lower_bound(kept_.begin(), kept_.end(), reach));
    }
    for (qsizetype& start : kept_)
        start += inserted - removed;
    Forget(offset);
    keptFrom_ = offset;
}
