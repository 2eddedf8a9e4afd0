#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <cstdlib>
#include <memory>

// The line starts of a text: 0, and the position after each CR LF pair.
//
// The starts after the first one are kept in a gap array whose gap stands at
// the last edit. Starts before the gap are stored as positions, starts after
// it as distances from the end of the text, so an edit shifts every later
// start without touching it; moving the gap converts only the starts it
// passes over.
class LineIndex {
public:
    // Indexes the whole text. Throws EOutOfMemory, leaving the index as it was.
    void Build(QByteArrayView text);

    qsizetype Count() const { return breaks_ + 1; }
    qsizetype Start(qsizetype line) const;
    qsizetype LineOf(qsizetype pos) const;

    // Follows the edit that replaced [pos, pos + removed) of the text with
    // inserted. crBefore: the byte before pos is a CR; lfAfter: the byte that
    // follows the edit is an LF. Throws EOutOfMemory, leaving the index as it
    // was.
    void Replace(qsizetype pos, qsizetype removed, QByteArrayView inserted, bool crBefore,
                 bool lfAfter);

    qsizetype MemoryUse() const { return capacity_ * qsizetype(sizeof(qsizetype)); }

private:
    struct FreeDeleter {
        void operator()(qsizetype* p) const { std::free(p); }
    };

    qsizetype GapLength() const { return capacity_ - breaks_; }
    // Makes room for capacity starts in all, keeping the gap where it is.
    void Resize(qsizetype capacity);
    // Takes over a block that realloc returned.
    void Adopt(void* block);
    void MoveTail(qsizetype oldGap, qsizetype newGap, qsizetype tail);
    void Reserve(qsizetype extra);
    void MoveGapTo(qsizetype at);
    void Push(qsizetype start) { starts_[gapAt_++] = start, ++breaks_; }

    std::unique_ptr<qsizetype[], FreeDeleter> starts_;
    qsizetype capacity_ = 0;
    qsizetype breaks_ = 0;
    qsizetype gapAt_ = 0;
    qsizetype textSize_ = 0;
};
