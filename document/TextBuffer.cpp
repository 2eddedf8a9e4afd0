/*
 * Keeps an editable text in one byte array with a movable hole, so that edits close to one another
 * move few bytes. Insert and Erase take the same order: PrepareWrite gets an unshared storage with
 * room, the line index learns of the change, and only then does MoveGap bring the gap to the edit,
 * which fills or widens it. Reads step over the gap through Stored and CopyOut. The line queries
 * answer from the index alone, so a change of the text has to reach it too.
 */
#include "document/TextBuffer.h"

#include "document/Exceptions.h"
#include "document/LineIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

// The storage holds the text before the gap, the gap, and the text after it.
// A text taken by Assign becomes the storage as it is, with an empty gap at
// its end; the gap is made on the first edit that needs room.
struct TextBuffer::Impl {
    QByteArray storage;
    qsizetype gapStart = 0;
    qsizetype gapLength = 0;
    LineIndex lines;

    qsizetype Size() const { return storage.size() - gapLength; }
    // The position at the gap's start already lies behind it: with gapStart 10 and gapLength 4,
    // position 9 is stored at 9 and position 10 at 14.
    qsizetype Stored(qsizetype pos) const { return pos < gapStart ? pos : pos + gapLength; }
    char At(qsizetype pos) const { return storage.constData()[Stored(pos)]; }

    void CopyOut(qsizetype pos, qsizetype length, char* to) const;
    // Makes the storage our own with a gap of at least length bytes; throws
    // EOutOfMemory and keeps the text as it was.
    void PrepareWrite(qsizetype length);
    void MoveGap(qsizetype pos);
};

namespace {

// Room beyond what an edit needs, in proportion to the text, so that typing
// seldom grows the storage.
qsizetype GapSlack(qsizetype size) {
    // The floor of 4096 holds up to 131072 bytes of text; a text of 1 MiB gets 32768.
    return std::max<qsizetype>(4096, size / 32);
}

bool Overlaps(QByteArrayView bytes, const QByteArray& storage) {
    // std::less orders pointers into different arrays, for which a plain < gives no dependable
    // answer.
    std::less<const char*> before;
    return before(storage.constData(), bytes.data() + bytes.size()) &&
           before(bytes.data(), storage.constData() + storage.size());
}

} // namespace

void TextBuffer::Impl::CopyOut(qsizetype pos, qsizetype length, char* to) const {
    const char* from = storage.constData();
    // The part before the gap, held to 0 when pos lies behind it. With gapStart 10, pos 8 and
    // length 5, two bytes come from before the gap and three from after it.
    const qsizetype head = std::clamp<qsizetype>(gapStart - pos, 0, length);
    std::memcpy(to, from + pos, size_t(head));
    std::memcpy(to + head, from + Stored(pos + head), size_t(length - head));
}

void TextBuffer::Impl::PrepareWrite(qsizetype length) {
    try {
        if (!storage.isDetached()) {
            storage.detach();
        }
        // Erase asks for a length of 0 and so leaves here, having needed only an unshared storage.
        if (gapLength >= length) {
            return;
        }
        const qsizetype stored = storage.size();
        const qsizetype needed = length - gapLength;
        // Room the array already has, as a loader may give it, comes first:
        // growing a huge text in place is not free.
        const qsizetype spare = storage.capacity() - stored;
        const qsizetype slack = GapSlack(Size());
        // Written as a subtraction, because the sum of the three could itself overflow.
        if (needed > std::numeric_limits<qsizetype>::max() - stored - slack) {
            Raise<EOutOfMemory>();
        }
        // Spare room that suffices becomes gap as a whole. Otherwise, inserting 5 bytes into
        // 320000 with no gap and no spare room grows the storage by 10005.
        const qsizetype grow = spare >= needed ? spare : needed + slack;
        if (spare < needed) {
            storage.reserve(stored + grow);
        }
        storage.resize(stored + grow);
        char* bytes = storage.data();
        const qsizetype after = gapStart + gapLength;
        // The text after the gap moves to the new end of the storage, which widens the gap by
        // grow.
        std::memmove(bytes + after + grow, bytes + after, size_t(stored - after));
        gapLength += grow;
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void TextBuffer::Impl::MoveGap(qsizetype pos) {
    // An empty gap separates no bytes, so it changes place without moving any.
    if (gapLength > 0 && pos != gapStart) {
        char* bytes = storage.data();
        if (pos < gapStart) {
            // The bytes between the two places cross to the gap's other side; memmove, as source
            // and target overlap when they outnumber the gap.
            std::memmove(bytes + pos + gapLength, bytes + pos, size_t(gapStart - pos));
        } else {
            std::memmove(bytes + gapStart, bytes + gapStart + gapLength, size_t(pos - gapStart));
        }
    }
    gapStart = pos;
}

qsizetype TextBuffer::EditingRoom(qsizetype size) {
    return GapSlack(size);
}

TextBuffer::TextBuffer() : impl_(std::make_unique<Impl>()) {}
TextBuffer::~TextBuffer() = default;

qsizetype TextBuffer::Size() const {
    return impl_->Size();
}

char TextBuffer::At(qsizetype pos) const {
    return impl_->At(pos);
}

QByteArray TextBuffer::Slice(qsizetype pos, qsizetype length) const {
    QByteArray slice;
    try {
        slice.resize(length);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
    impl_->CopyOut(pos, length, slice.data());
    return slice;
}

QByteArrayView TextBuffer::Range(qsizetype pos, qsizetype length, QByteArray& scratch) const {
    const Impl& d = *impl_;
    // Scratch stays untouched when the range lies on one side of the gap; otherwise the view
    // points into it, so scratch has to outlive the view.
    if (pos + length <= d.gapStart || pos >= d.gapStart) {
        return QByteArrayView(d.storage.constData() + d.Stored(pos), length);
    }
    try {
        scratch.resize(length);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
    d.CopyOut(pos, length, scratch.data());
    return QByteArrayView(scratch.constData(), length);
}

void TextBuffer::Insert(qsizetype pos, QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    Impl& d = *impl_;
    // Bytes of the text itself would move with the gap.
    QByteArray copy;
    if (Overlaps(bytes, d.storage)) {
        try {
            copy = bytes.toByteArray();
        } catch (const std::bad_alloc&) {
            Raise<EOutOfMemory>();
        }
        bytes = copy;
    }
    d.PrepareWrite(bytes.size());
    // A CR LF pair can form or break at the edges of the insertion: an LF put after a CR completes
    // one, which the new bytes alone do not show.
    const bool crBefore = pos > 0 && d.At(pos - 1) == '\r';
    const bool lfAfter = pos < d.Size() && d.At(pos) == '\n';
    // The index goes first, since the steps after it take no memory and so cannot fail halfway.
    d.lines.Replace(pos, 0, bytes, crBefore, lfAfter);
    d.MoveGap(pos);
    std::memcpy(d.storage.data() + pos, bytes.data(), size_t(bytes.size()));
    d.gapStart += bytes.size();
    d.gapLength -= bytes.size();
}

void TextBuffer::Erase(qsizetype pos, qsizetype length) {
    if (length == 0) {
        return;
    }
    Impl& d = *impl_;
    d.PrepareWrite(0);
    const bool crBefore = pos > 0 && d.At(pos - 1) == '\r';
    const bool lfAfter = pos + length < d.Size() && d.At(pos + length) == '\n';
    d.lines.Replace(pos, length, {}, crBefore, lfAfter);
    d.MoveGap(pos);
    // The erased bytes now directly follow the gap, so widening it swallows them without a copy.
    d.gapLength += length;
}

void TextBuffer::Assign(QByteArray text) {
    LineIndex lines;
    // Built aside, so that an exception here leaves the old text and its index in place.
    lines.Build(text);
    Impl& d = *impl_;
    d.storage = std::move(text);
    d.gapStart = d.storage.size();
    d.gapLength = 0;
    d.lines = std::move(lines);
}

void TextBuffer::Clear() {
    *impl_ = Impl();
}

QByteArrayView TextBuffer::Contiguous() {
    Impl& d = *impl_;
    // With the gap at the end, the text is the first Size() bytes of the storage.
    d.MoveGap(d.Size());
    return QByteArrayView(d.storage.constData(), d.Size());
}

std::pair<QByteArrayView, QByteArrayView> TextBuffer::Parts() const {
    const Impl& d = *impl_;
    const char* bytes = d.storage.constData();
    return {QByteArrayView(bytes, d.gapStart),
            QByteArrayView(bytes + d.gapStart + d.gapLength, d.Size() - d.gapStart)};
}

qsizetype TextBuffer::LineCount() const {
    return impl_->lines.Count();
}

qsizetype TextBuffer::LineStart(qsizetype line) const {
    return impl_->lines.Start(line);
}

qsizetype TextBuffer::LineEnd(qsizetype line) const {
    return line + 1 < LineCount() ? LineStart(line + 1) - 2 : Size();
}

qsizetype TextBuffer::LineOf(qsizetype pos) const {
    return impl_->lines.LineOf(pos);
}

qsizetype TextBuffer::MemoryUse() const {
    // Capacity rather than size, so the gap and unused room count as well.
    return impl_->storage.capacity() + impl_->lines.MemoryUse();
}
