#pragma once

#include "document/text/TextBlock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

// A whole text cut into blocks with its line breaks found, for a buffer to
// take at once, and what the same pass over it found besides.
struct IndexedText {
    std::vector<TextBlock> blocks;
    TextBlockScan scan;
};

// The document's bytes, in blocks of about BlockSize so that an edit anywhere
// in a huge text copies one block and no more, and the line starts each block
// holds. A line ends after each CR LF pair; a lone CR or LF is an ordinary
// byte. Positions are byte offsets, 0 <= pos <= Size(), and ranges lie in the
// text: a debug build asserts it, since a wrong one would read past a block.
class TextBuffer {
public:
    static constexpr qsizetype BlockSize = 64 * 1024;

    // blockSize: small ones let tests reach block edges with little text.
    explicit TextBuffer(qsizetype blockSize = BlockSize);
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    qsizetype Size() const;
    // For 0 <= pos < Size().
    char At(qsizetype pos) const;
    // A copy of [pos, pos + length).
    QByteArray Slice(qsizetype pos, qsizetype length) const;
    // The bytes of [pos, pos + length) as one view where they lie together;
    // otherwise copied into scratch. Valid until the next change.
    QByteArrayView Range(qsizetype pos, qsizetype length, QByteArray& scratch) const;
    bool Equals(QByteArrayView bytes) const;

    // Edits; a failed allocation throws EOutOfMemory and changes nothing.
    // bytes may be a view of this text.
    void Replace(qsizetype pos, qsizetype removed, QByteArrayView bytes);
    // The same; the blocks of a large text share its bytes rather than copy
    // them.
    void ReplaceSharing(qsizetype pos, qsizetype removed, const QByteArray& bytes);
    void Insert(qsizetype pos, QByteArrayView bytes) { Replace(pos, 0, bytes); }
    void Erase(qsizetype pos, qsizetype length) { Replace(pos, length, {}); }
    // Cuts the bytes into this buffer's blocks without copying them, on
    // several threads for a large text. Throws EOutOfMemory.
    IndexedText Index(QByteArray text) const;
    // Takes the bytes as the whole text without copying them.
    void Assign(IndexedText text);
    void Assign(QByteArray text) { Assign(Index(std::move(text))); }
    void Clear();
    // The whole text, made one piece if it is not; valid until the next
    // change. For tests and the fuzz models: the program never needs it.
    QByteArrayView Contiguous();
    // The whole text in order as the fewest views: for writing it out
    // without the cost of Contiguous. Valid until the next change.
    std::vector<QByteArrayView> Pieces() const;

    // Line index: always at least one line, numbered from 0.
    qsizetype LineCount() const;
    qsizetype LineStart(qsizetype line) const;
    // The end of the line's content: the position of its CR LF, or Size()
    // for the last line.
    qsizetype LineEnd(qsizetype line) const;
    qsizetype LineOf(qsizetype pos) const;

    // Accessible units (TextUnits): those of the characters that end at or
    // before pos, and the first character boundary with at least `units`
    // before it, or Size() past the last one. Found from the blocks' counts,
    // in time that does not grow with the text.
    qsizetype UnitsTo(qsizetype pos) const;
    qsizetype PosOfUnits(qsizetype units) const;

    // Bytes held for the text and the index together, for capacity checks.
    qsizetype MemoryUse() const;

private:
    struct Impl;

    std::unique_ptr<Impl> impl_;
};
