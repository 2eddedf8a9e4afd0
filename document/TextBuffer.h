#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <utility>

// The document's bytes: a gap buffer of the whole text and an index of line
// starts. A line ends after each CR LF pair; a lone CR or LF is an ordinary
// byte. Positions are byte offsets, 0 <= pos <= Size().
class TextBuffer {
public:
    TextBuffer();
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    qsizetype Size() const;
    char At(qsizetype pos) const;
    // A copy of [pos, pos + length).
    QByteArray Slice(qsizetype pos, qsizetype length) const;
    // The bytes of [pos, pos + length) as one contiguous view when they do
    // not straddle the gap; otherwise copied into scratch. Valid until the
    // next change.
    QByteArrayView Range(qsizetype pos, qsizetype length, QByteArray& scratch) const;

    // Edits; a failed allocation throws EOutOfMemory and changes nothing.
    void Insert(qsizetype pos, QByteArrayView bytes);
    void Erase(qsizetype pos, qsizetype length);
    // Takes the bytes as the whole text without copying them.
    void Assign(QByteArray text);
    // The spare capacity worth giving a text of this size before Assign: the
    // first edits then make their gap in it instead of reallocating the text.
    static qsizetype EditingRoom(qsizetype size);
    void Clear();
    // The whole text, made contiguous; valid until the next change.
    QByteArrayView Contiguous();
    // The whole text as the bytes before the gap and those after it, in
    // order, with nothing moved: for writing it out (writev) without the
    // cost of Contiguous. Valid until the next change.
    std::pair<QByteArrayView, QByteArrayView> Parts() const;

    // Line index: always at least one line.
    qsizetype LineCount() const;
    qsizetype LineStart(qsizetype line) const;
    // The end of the line's content: the position of its CR LF, or Size()
    // for the last line.
    qsizetype LineEnd(qsizetype line) const;
    qsizetype LineOf(qsizetype pos) const;

    // Bytes held for the text and the index together, for capacity checks.
    qsizetype MemoryUse() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
