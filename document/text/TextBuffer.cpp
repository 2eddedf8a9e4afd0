/*
 * Holds a text as a row of blocks, slices of shared byte stores, so that an edit rewrites the
 * blocks around it and leaves the bytes of the rest where they are. An edit picks its region of
 * blocks, builds their replacements aside, swaps them in, then recounts units and renumbers the
 * places. Lookups by position, line or unit search the running totals that renumbering leaves in
 * the blocks, so those must be up to date before a lookup. A whole text comes in two steps: it is
 * cut and indexed without touching the buffer, then assigned.
 */
#include "document/text/TextBuffer.h"

#include "document/Exceptions.h"
#include "document/text/CrLf.h"
#include "document/text/TextBlockIndexing.h"
#include "document/text/TextUnits.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>

namespace {
// What an edit puts in place of the blocks [first, end): the bytes of those
// blocks with the edit made, cut into new blocks.
struct Rewrite {
    // first == end stands for no block at all, which Region yields for an empty text.
    size_t first = 0;
    size_t end = 0;
    // Their breaks are indexed in Rebuild, but units and places stay zero until Replace has put
    // them in the row.
    std::vector<TextBlock> blocks;
    // The next block, where the edit changed the byte before it.
    std::optional<TextBlock> next;
};
} // namespace

// No block is empty; an empty text has no blocks.
struct TextBuffer::Impl {
    explicit Impl(qsizetype blockSize) : blockSize(blockSize) {}

    qsizetype blockSize;
    std::vector<TextBlock> blocks;
    // Size and breaks are totals that Renumber takes from its running sums; they are stale between
    // a change of the blocks and that call.
    qsizetype size = 0;
    qsizetype breaks = 0;
    // The block found last: lookups come in runs over nearby positions. It
    // is only a hint, checked before use, so threads that read the text at
    // once may each leave theirs.
    mutable std::atomic<size_t> hint = 0;

    // The block holding pos, for 0 <= pos < size.
    size_t BlockAt(qsizetype pos) const;
    // The block holding the line break of the given number, counted from 0.
    size_t BlockOfBreak(qsizetype number) const;
    // Last() needs a byte to look at, so this leans on the rule that no block is empty.
    bool CrBefore(size_t block) const { return block > 0 && blocks[block - 1].Last() == '\r'; }
    void CopyOut(qsizetype pos, qsizetype length, char* to) const;
    // The block with the bytes of its neighbours that decide its units.
    TextUnits::Frame FrameOf(size_t block) const;
    // Counts the units of the blocks [from, to) anew.
    void Recount(size_t from, size_t to);
    // Sets the places of the blocks from the given one on.
    void Renumber(size_t from);

    // The blocks an edit rewrites, with a neighbour where too little would
    // be left of them.
    Rewrite Region(qsizetype pos, qsizetype removed, qsizetype inserted) const;
    qsizetype RegionStart(const Rewrite& plan) const;
    qsizetype RegionEnd(const Rewrite& plan) const;
    // The new blocks of the region, cut and indexed; shared, when given, is
    // the store of bytes.
    void Rebuild(Rewrite& plan, qsizetype pos, qsizetype removed, QByteArrayView bytes,
                 const QByteArray* shared) const;
    void Replace(qsizetype pos, qsizetype removed, QByteArrayView bytes, const QByteArray* shared);
};

namespace {

// No block is cut or joined to more than twice the block size.
constexpr qsizetype LargestBlock(qsizetype blockSize) {
    return 2 * blockSize;
}

// The bytes are uninitialised: the caller has to fill every one of them before they are read.
QByteArray NewBytes(qsizetype size) {
    try {
        return QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

// Cuts bytes into blocks of about blockSize sharing its store; one block
// where it is no more than twice that.
std::vector<TextBlock> Cut(const QByteArray& bytes, qsizetype blockSize) {
    const qsizetype size = bytes.size();
    // An empty part yields no block rather than an empty one, which would break the search in
    // BlockAt and the calls of Last().
    if (size == 0)
        return {};
    // Rounded up, so that the blocks come out no larger than blockSize once there are several.
    // With blockSize 100, 200 bytes stay one block, while 201 become three of 67.
    const qsizetype count =
        size <= LargestBlock(blockSize) ? 1 : (size + blockSize - 1) / blockSize;
    std::vector<TextBlock> blocks(static_cast<size_t>(count));
    qsizetype offset = 0;
    for (qsizetype i = 0; i < count; ++i) {
        TextBlock& block = blocks[size_t(i)];
        block.store = bytes;
        block.offset = offset;
        // The remainder goes to the first blocks, one byte each: 250 bytes in three blocks give
        // 84, 83 and 83, which add up to the whole.
        block.size = size / count + (i < size % count ? 1 : 0);
        offset += block.size;
    }
    return blocks;
}

} // namespace

// Tries the block found last, then the one after it, which serves a forward walk, and searches the
// row only when both miss.
size_t TextBuffer::Impl::BlockAt(qsizetype pos) const {
    Q_ASSERT(pos >= 0 && pos < size);
    const auto holds = [this, pos](size_t at) {
        return at < blocks.size() && blocks[at].start <= pos &&
               pos < blocks[at].start + blocks[at].size;
    };
    // Relaxed order is enough, as the number guards no other data and holds() checks it against
    // the row, including an index past the end.
    const size_t last = hint.load(std::memory_order_relaxed);
    if (holds(last))
        return last;
    size_t found = last + 1;
    if (!holds(found)) {
        // Finds the first block that starts after pos; the one before it holds pos, as blocks
        // follow each other without gaps. With starts 0, 100 and 180, position 150 gives index 2,
        // so block 1. The first start is 0, so the subtraction cannot go below zero.
        const auto after =
            std::upper_bound(blocks.begin(), blocks.end(), pos,
                             [](qsizetype at, const TextBlock& block) { return at < block.start; });
        found = size_t(after - blocks.begin()) - 1;
    }
    hint.store(found, std::memory_order_relaxed);
    return found;
}

size_t TextBuffer::Impl::BlockOfBreak(qsizetype number) const {
    Q_ASSERT(number >= 0 && number < breaks);
    // Blocks without breaks have the same linesBefore as the block after them, and the search
    // takes the last of such a run. With linesBefore 0, 3, 3, 5, break 3 gives index 3, so block
    // 2, passing over block 1, in which no break ends.
    const auto after = std::upper_bound(
        blocks.begin(), blocks.end(), number,
        [](qsizetype at, const TextBlock& block) { return at < block.linesBefore; });
    return size_t(after - blocks.begin()) - 1;
}

void TextBuffer::Impl::CopyOut(qsizetype pos, qsizetype length, char* to) const {
    Q_ASSERT(pos >= 0 && length >= 0 && length <= size - pos);
    // BlockAt needs a position inside the text, so it is not asked when there is nothing to copy,
    // as at the very end. After the first block, pos has moved to the start of the next one and
    // offset is 0.
    for (size_t at = length > 0 ? BlockAt(pos) : 0; length > 0; ++at) {
        const TextBlock& block = blocks[at];
        const qsizetype offset = pos - block.start;
        const qsizetype count = std::min(length, block.size - offset);
        std::memcpy(to, block.Data() + offset, size_t(count));
        to += count;
        pos += count;
        length -= count;
    }
}

TextUnits::Frame TextBuffer::Impl::FrameOf(size_t block) const {
    constexpr qsizetype Reach = TextUnits::Reach;
    char before[Reach];
    qsizetype got = 0;
    // Walks backwards and fills the array from its end, as the nearest bytes matter most and
    // blocks may be shorter than Reach. Were Reach 8 and the nearest block 3 bytes long, those
    // would go to 5..7 and the last 5 bytes of the block before to 0..4.
    for (size_t at = block; at > 0 && got < Reach; --at) {
        const TextBlock& previous = blocks[at - 1];
        const qsizetype take = std::min(Reach - got, previous.size);
        std::memcpy(before + Reach - got - take, previous.Data() + previous.size - take,
                    size_t(take));
        got += take;
    }
    char after[Reach];
    qsizetype gotAfter = 0;
    for (size_t at = block + 1; at < blocks.size() && gotAfter < Reach; ++at) {
        const qsizetype take = std::min(Reach - gotAfter, blocks[at].size);
        std::memcpy(after + gotAfter, blocks[at].Data(), size_t(take));
        gotAfter += take;
    }
    // Near the start of the text the front of the array stays unfilled, so the view begins at the
    // first byte that was copied.
    return TextUnits::Framed(blocks[block].Bytes(), QByteArrayView(before + Reach - got, got),
                             QByteArrayView(after, gotAfter));
}

// Reads the bytes and sizes of blocks but not their places, so it can run before Renumber, which
// needs the units it sets.
void TextBuffer::Impl::Recount(size_t from, size_t to) {
    for (size_t at = from; at < to; ++at)
        blocks[at].units = TextUnits::Count(FrameOf(at));
}

// Carries on from the block before, whose own places must be right already. Sizes, breaks and
// units from here on must be final. With from at the end of the row it just sets the totals, as
// after the last block was removed.
void TextBuffer::Impl::Renumber(size_t from) {
    qsizetype start = 0;
    qsizetype lines = 0;
    qsizetype units = 0;
    if (from > 0) {
        const TextBlock& before = blocks[from - 1];
        start = before.start + before.size;
        lines = before.linesBefore + before.breaks;
        units = before.unitsBefore + before.units;
    }
    for (size_t at = from; at < blocks.size(); ++at) {
        blocks[at].start = start;
        blocks[at].linesBefore = lines;
        blocks[at].unitsBefore = units;
        start += blocks[at].size;
        lines += blocks[at].breaks;
        units += blocks[at].units;
    }
    size = start;
    breaks = lines;
}

// A block's breaks are 32-bit offsets into it.
TextBuffer::TextBuffer(qsizetype blockSize) : impl_(std::make_unique<Impl>(blockSize)) {
    // A block's index keeps its counts in quint32, so the largest block that cutting or joining
    // allows must stay below that limit, not just blockSize.
    Q_ASSERT(blockSize > 0 && LargestBlock(blockSize) < std::numeric_limits<quint32>::max());
}
// Defined here because deleting Impl needs the complete type.
TextBuffer::~TextBuffer() = default;

qsizetype TextBuffer::Size() const {
    return impl_->size;
}

char TextBuffer::At(qsizetype pos) const {
    Q_ASSERT(pos >= 0 && pos < Size());
    const TextBlock& block = impl_->blocks[impl_->BlockAt(pos)];
    return block.Data()[pos - block.start];
}

QByteArray TextBuffer::Slice(qsizetype pos, qsizetype length) const {
    Q_ASSERT(pos >= 0 && length >= 0 && length <= Size() - pos);
    QByteArray slice = NewBytes(length);
    impl_->CopyOut(pos, length, slice.data());
    return slice;
}

// Gives a view into a store where the bytes lie together, and copies them into scratch otherwise.
// The view lasts no longer than the store or scratch it points into.
QByteArrayView TextBuffer::Range(qsizetype pos, qsizetype length, QByteArray& scratch) const {
    const Impl& d = *impl_;
    Q_ASSERT(pos >= 0 && pos <= d.size && length <= d.size - pos);
    if (length <= 0)
        return {};
    const size_t first = d.BlockAt(pos);
    const TextBlock& block = d.blocks[first];
    // Counts the bytes that lie in one run from pos. With two blocks of 100 side by side in a
    // store, position 90 and length 30 start with 10, and the second block makes it 110, so
    // nothing is copied.
    qsizetype reach = block.start + block.size - pos;
    for (size_t at = first;
         reach < length && at + 1 < d.blocks.size() && d.blocks[at].RunsInto(d.blocks[at + 1]);
         ++at)
        reach += d.blocks[at + 1].size;
    if (reach >= length)
        return {block.Data() + (pos - block.start), length};
    scratch = NewBytes(length);
    d.CopyOut(pos, length, scratch.data());
    return QByteArrayView(scratch.constData(), length);
}

bool TextBuffer::Equals(QByteArrayView bytes) const {
    // Equal sizes also keep the comparison below from reading past the end of bytes.
    if (bytes.size() != impl_->size)
        return false;
    return std::all_of(impl_->blocks.begin(), impl_->blocks.end(), [bytes](const TextBlock& b) {
        return std::memcmp(b.Data(), bytes.data() + b.start, size_t(b.size)) == 0;
    });
}

Rewrite TextBuffer::Impl::Region(qsizetype pos, qsizetype removed, qsizetype inserted) const {
    Rewrite plan;
    const size_t count = blocks.size();
    if (count > 0) {
        // An insertion between two blocks goes to the one that starts there; at the end of the
        // text, where no block holds pos, it goes to the last.
        plan.first = pos < size ? BlockAt(pos) : count - 1;
        // Looks up the last removed byte, not the one after it: with blocks of 100, removing 50
        // bytes at 50 ends at byte 99 and leaves the second block out of the region.
        plan.end = (removed > 0 ? BlockAt(pos + removed - 1) : plan.first) + 1;
    }
    // Room for a neighbour as well, which a small remainder joins below.
    const qsizetype kept = RegionEnd(plan) - RegionStart(plan) - removed;
    const qsizetype largest = LargestBlock(blockSize);
    // Tested by subtraction, as the sum itself could overflow.
    if (inserted > std::numeric_limits<qsizetype>::max() - kept - largest)
        Raise<EOutOfMemory>();
    const qsizetype total = kept + inserted;
    // Keeps small edits from leaving a trail of tiny blocks. With blockSize 100, a remainder of 20
    // joins a next block of 150, making 170; a next block of 190 would make 210, over the limit of
    // 200, so the previous one is tried.
    if (total < blockSize / 4) {
        if (plan.end < count && total + blocks[plan.end].size <= largest)
            ++plan.end;
        else if (plan.first > 0 && total + blocks[plan.first - 1].size <= largest)
            --plan.first;
    }
    return plan;
}

// An empty region starts and ends at 0, so that the sizes worked out from it are 0 as well.
qsizetype TextBuffer::Impl::RegionStart(const Rewrite& plan) const {
    return plan.first < plan.end ? blocks[plan.first].start : 0;
}

qsizetype TextBuffer::Impl::RegionEnd(const Rewrite& plan) const {
    return plan.first < plan.end ? blocks[plan.end - 1].start + blocks[plan.end - 1].size : 0;
}

// bytes may lie in the region's own stores, which nothing here changes.
void TextBuffer::Impl::Rebuild(Rewrite& plan, qsizetype pos, qsizetype removed,
                               QByteArrayView bytes, const QByteArray* shared) const {
    const qsizetype start = RegionStart(plan);
    const qsizetype end = RegionEnd(plan);
    std::vector<QByteArray> parts;
    try {
        // Takes over the store given, so that just the ends of the region around it are copied;
        // either end may be empty and then gives no block.
        if (shared) {
            // The bytes of the region before and after the shared ones.
            parts.resize(3);
            parts[0] = NewBytes(pos - start);
            CopyOut(start, pos - start, parts[0].data());
            parts[1] = *shared;
            parts[2] = NewBytes(end - pos - removed);
            CopyOut(pos + removed, end - pos - removed, parts[2].data());
        } else {
            // One store for head, new bytes and tail. For a region 1000..1100, 10 bytes removed at
            // 1040 and 5 put in, it takes 95: 40 before, 5 new and 50 after.
            parts.push_back(NewBytes(end - start - removed + bytes.size()));
            char* to = parts[0].data();
            CopyOut(start, pos - start, to);
            // An empty view may have a null pointer, which memcpy must not be given even for no
            // bytes.
            if (!bytes.isEmpty())
                std::memcpy(to + (pos - start), bytes.data(), size_t(bytes.size()));
            CopyOut(pos + removed, end - pos - removed, to + (pos - start) + bytes.size());
        }
        for (const QByteArray& part : parts) {
            std::vector<TextBlock> cut = Cut(part, blockSize);
            plan.blocks.insert(plan.blocks.end(), std::make_move_iterator(cut.begin()),
                               std::make_move_iterator(cut.end()));
        }
        // A CR LF may be split between two blocks, so the last byte of one is handed on to the
        // next, beginning with the block left of the region.
        bool crBefore = CrBefore(plan.first);
        for (TextBlock& block : plan.blocks) {
            // lfAfter is left at its default: it affects just the count of lone breaks, and the
            // scan is dropped here.
            block.Index(crBefore);
            crBefore = block.Last() == '\r';
        }
        // If the next block begins with an LF, the edit may have made or parted a pair there. The
        // mended copy is made now, since it allocates and the row must not have changed if that
        // fails. When no new blocks were made, crBefore still describes the block left of the
        // region.
        if (plan.end < blocks.size() && !blocks[plan.end].BreaksAgree(crBefore))
            plan.next = blocks[plan.end].WithCrBefore(crBefore);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void TextBuffer::Replace(qsizetype pos, qsizetype removed, QByteArrayView bytes) {
    impl_->Replace(pos, removed, bytes, nullptr);
}

// Below two blocks a copy costs less than the blocks it saves. Bytes that
// the array does not own (no capacity of its own) may go away: copied.
void TextBuffer::ReplaceSharing(qsizetype pos, qsizetype removed, const QByteArray& bytes) {
    const bool share =
        bytes.size() >= LargestBlock(impl_->blockSize) && bytes.capacity() >= bytes.size();
    impl_->Replace(pos, removed, bytes, share ? &bytes : nullptr);
}

// Nothing here allocates once the room is reserved, so the change is made
// whole or not at all.
void TextBuffer::Impl::Replace(qsizetype pos, qsizetype removed, QByteArrayView bytes,
                               const QByteArray* shared) {
    Impl& d = *this;
    Q_ASSERT(pos >= 0 && pos <= d.size && removed >= 0 && removed <= d.size - pos);
    if (removed == 0 && bytes.isEmpty())
        return;
    Rewrite plan = d.Region(pos, removed, bytes.size());
    d.Rebuild(plan, pos, removed, bytes, shared);
    const size_t replaced = plan.end - plan.first;
    const size_t made = plan.blocks.size();
    if (made > replaced) {
        try {
            d.blocks.reserve(d.blocks.size() + made - replaced);
        } catch (const std::bad_alloc&) {
            Raise<EOutOfMemory>();
        }
    }
    // Taken after the reserve, which may move the blocks and leave earlier iterators dangling.
    const auto at = d.blocks.begin() + std::ptrdiff_t(plan.first);
    // Overwrites as many old blocks as it can and shifts the rest of the row at most once: three
    // blocks replaced by one means one overwritten and two erased, one replaced by three means one
    // overwritten and two inserted.
    const size_t common = std::min(replaced, made);
    std::move(plan.blocks.begin(), plan.blocks.begin() + std::ptrdiff_t(common), at);
    if (made > replaced)
        d.blocks.insert(at + std::ptrdiff_t(common),
                        std::make_move_iterator(plan.blocks.begin() + std::ptrdiff_t(common)),
                        std::make_move_iterator(plan.blocks.end()));
    else
        d.blocks.erase(at + std::ptrdiff_t(common), at + std::ptrdiff_t(replaced));
    // The row has shifted, so the block that was at plan.end now comes right after the new ones.
    if (plan.next)
        d.blocks[plan.first + made] = std::move(*plan.next);
    // The units of the blocks within reach of the new bytes may change too.
    size_t from = plan.first;
    // Blocks may be shorter than Reach, so it steps back until those passed hold that many bytes,
    // or the text begins.
    for (qsizetype reach = 0; from > 0 && reach < TextUnits::Reach; --from)
        reach += d.blocks[from - 1].size;
    size_t to = plan.first + made;
    for (qsizetype reach = 0; to < d.blocks.size() && reach < TextUnits::Reach; ++to)
        reach += d.blocks[to].size;
    d.Recount(from, to);
    // Starts at from, not at the first new block, as the units of the blocks before it may have
    // changed and the sums after them too.
    d.Renumber(from);
    d.hint.store(plan.first, std::memory_order_relaxed);
}

// Leaves the buffer as it is and takes nothing from it but the block size; the result counts once
// it is given to Assign.
IndexedText TextBuffer::Index(QByteArray text) const {
    IndexedText indexed;
    try {
        indexed.blocks = Cut(text, impl_->blockSize);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
    // Outside the try, as IndexBlocks turns a failed allocation into EOutOfMemory itself.
    indexed.scan = IndexBlocks(indexed.blocks);
    return indexed;
}

// The blocks come with breaks and units counted, so it is left to move them in and set their
// places.
void TextBuffer::Assign(IndexedText text) {
    Impl& d = *impl_;
    d.blocks = std::move(text.blocks);
    d.hint.store(0, std::memory_order_relaxed);
    d.Renumber(0);
}

void TextBuffer::Clear() {
    Impl& d = *impl_;
    // Swapping with an empty vector gives the row's memory back, where clear() would keep its
    // capacity.
    std::vector<TextBlock>().swap(d.blocks);
    d.size = 0;
    d.breaks = 0;
    d.hint.store(0, std::memory_order_relaxed);
}

// Not const, as it may move the whole text into one new store. Where the blocks already run on in
// one store, nothing is copied.
QByteArrayView TextBuffer::Contiguous() {
    Impl& d = *impl_;
    if (d.blocks.empty())
        return {};
    const auto apart = std::adjacent_find(
        d.blocks.begin(), d.blocks.end(),
        [](const TextBlock& block, const TextBlock& next) { return !block.RunsInto(next); });
    if (apart != d.blocks.end()) {
        // The copy is complete before a block is changed, so a failed allocation leaves the text
        // as it was.
        QByteArray whole = NewBytes(d.size);
        d.CopyOut(0, d.size, whole.data());
        // The bytes of a block stay the same, so its breaks, units and places still hold; just
        // where they are stored changes. An old store goes when its last share does.
        for (TextBlock& block : d.blocks) {
            block.store = whole;
            block.offset = block.start;
        }
    }
    return {d.blocks.front().Data(), d.size};
}

// Blocks that run on in one store are joined into one view, so the pieces can be far fewer than
// the blocks.
std::vector<QByteArrayView> TextBuffer::Pieces() const {
    std::vector<QByteArrayView> pieces;
    const TextBlock* previous = nullptr;
    for (const TextBlock& block : impl_->blocks) {
        if (previous && previous->RunsInto(block))
            pieces.back() = QByteArrayView(pieces.back().data(), pieces.back().size() + block.size);
        else
            pieces.push_back(block.Bytes());
        previous = &block;
    }
    return pieces;
}

qsizetype TextBuffer::UnitsTo(qsizetype pos) const {
    const Impl& d = *impl_;
    Q_ASSERT(pos >= 0 && pos <= d.size);
    if (d.blocks.empty())
        return 0;
    // The end lies in no block, so it is answered from the totals of the last one.
    if (pos >= d.size)
        return d.blocks.back().unitsBefore + d.blocks.back().units;
    const size_t at = d.BlockAt(pos);
    const TextBlock& block = d.blocks[at];
    return block.unitsBefore + TextUnits::CountTo(d.FrameOf(at), pos - block.start);
}

// The first block's units before it are none, so a block is always found.
qsizetype TextBuffer::PosOfUnits(qsizetype units) const {
    const Impl& d = *impl_;
    if (units <= 0 || d.blocks.empty())
        return 0;
    // Takes the last block with no more units before it than asked for: with 0, 90 and 180 before
    // them, 100 units lead to the second block, with 10 left to find in it.
    const auto after = std::upper_bound(
        d.blocks.begin(), d.blocks.end(), units,
        [](qsizetype at, const TextBlock& block) { return at < block.unitsBefore; });
    const size_t at = size_t(after - d.blocks.begin()) - 1;
    const TextBlock& block = d.blocks[at];
    const qsizetype found = TextUnits::Find(d.FrameOf(at), units - block.unitsBefore);
    // A negative result from Find is taken as the end of the text.
    return found < 0 ? d.size : block.start + found;
}

// Lines are what the breaks part, so an empty text still has one line.
qsizetype TextBuffer::LineCount() const {
    return impl_->breaks + 1;
}

qsizetype TextBuffer::LineStart(qsizetype line) const {
    Q_ASSERT(line >= 0 && line < LineCount());
    if (line == 0)
        return 0;
    const TextBlock& block = impl_->blocks[impl_->BlockOfBreak(line - 1)];
    return block.start + block.BreakEnd(line - 1 - block.linesBefore);
}

qsizetype TextBuffer::LineEnd(qsizetype line) const {
    Q_ASSERT(line >= 0 && line < LineCount());
    return line + 1 < LineCount() ? LineStart(line + 1) - CrLf::Length : Size();
}

qsizetype TextBuffer::LineOf(qsizetype pos) const {
    const Impl& d = *impl_;
    Q_ASSERT(pos >= 0 && pos <= d.size);
    if (pos >= d.size)
        return d.breaks;
    const TextBlock& block = d.blocks[d.BlockAt(pos)];
    return block.linesBefore + block.BreaksUpTo(pos - block.start);
}

// Each store is counted once, however many blocks share it.
qsizetype TextBuffer::MemoryUse() const {
    const Impl& d = *impl_;
    std::vector<std::pair<const char*, qsizetype>> stores;
    qsizetype use = qsizetype(d.blocks.capacity() * sizeof(TextBlock));
    for (const TextBlock& block : d.blocks) {
        stores.emplace_back(block.store.constData(), block.store.capacity());
        use += qsizetype(block.breaksBefore.capacity() * sizeof(quint32));
    }
    // Sorting brings the entries of one store together, as std::unique drops just neighbouring
    // duplicates.
    std::sort(stores.begin(), stores.end());
    stores.erase(std::unique(stores.begin(), stores.end()), stores.end());
    for (const auto& store : stores)
        use += store.second;
    return use;
}
