#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

// What a look at every byte of a block finds besides its line breaks.
struct TextBlockScan {
    // The offset of the first NUL, or -1.
    qsizetype firstNul = -1;
    // CRs without an LF behind them and LFs without a CR before them.
    qsizetype loneBreaks = 0;
    // Whether a byte beyond ASCII was seen: without one, every byte but the
    // LF of a CR LF is a character of its own.
    bool beyondAscii = false;
};

// A piece of the text: a slice of a byte store that is never written once
// made, so that blocks can share it (the loaded file, a large paste), with
// the line breaks that end in the piece and its place in the whole text.
struct TextBlock {
    // The index keeps one count per window of this many bytes rather than
    // an offset per break, so that however short the lines it takes a
    // thirty-second of the text; a scan of one window finds a break again.
    static constexpr qsizetype Window = 128;

    QByteArray store;
    qsizetype offset = 0;
    qsizetype size = 0;
    // The breaks (CR LF pairs whose LF lies in this block; its CR may be the
    // last byte of the block before) that end before each window's start.
    std::vector<quint32> breaksBefore;
    qsizetype breaks = 0;
    // Whether the byte before the block is a CR, pairing with a leading LF.
    bool crBefore = false;
    // The accessible units of the characters that start in the block
    // (TextUnits).
    qsizetype units = 0;
    // Kept by the text: where the block starts, the breaks and the units
    // before it.
    qsizetype start = 0;
    qsizetype linesBefore = 0;
    qsizetype unitsBefore = 0;

    const char* Data() const { return store.constData() + offset; }
    QByteArrayView Bytes() const { return {Data(), size}; }
    char Last() const {
        Q_ASSERT(size > 0);
        return Data()[size - 1];
    }
    // Whether next goes on in the same store right where this one ends.
    bool RunsInto(const TextBlock& next) const;
    // Finds the breaks anew; crBefore: the byte before the block is a CR,
    // lfAfter: the byte after it an LF. Throws std::bad_alloc, leaving them
    // as they were.
    TextBlockScan Index(bool crBefore, bool lfAfter = false);
    // Counts the units anew; before and after: the bytes around the block,
    // of which the nearest TextUnits::Reach count.
    void CountUnits(QByteArrayView before, QByteArrayView after);
    // The offset after the LF of the break of this number, from 0.
    qsizetype BreakEnd(qsizetype number) const;
    // How many breaks end at or before the offset.
    qsizetype BreaksUpTo(qsizetype offset) const;
    // Whether the breaks agree with a new byte before the block, and the
    // block as it is with that byte. Throws std::bad_alloc.
    bool BreaksAgree(bool crBefore) const;
    TextBlock WithCrBefore(bool crBefore) const;
};
