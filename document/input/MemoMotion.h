#pragma once

#include <QtGlobal>
#include <optional>
#include <utility>

class MemoDocument;
class MemoLayout;

// Where caret moves go: by grapheme, word, visual row and page. A CR LF is
// one step; vertical moves keep the column they started from.
class MemoMotion {
public:
    MemoMotion(const MemoDocument& document, MemoLayout& layout)
        : document_(document), layout_(layout) {}

    qsizetype NextCharacter(qsizetype pos);
    qsizetype PreviousCharacter(qsizetype pos);
    qsizetype NextWord(qsizetype pos);
    qsizetype PreviousWord(qsizetype pos);
    // Where BackSpace deletes from: the grapheme before pos, or only its last
    // character in a script whose graphemes are typed as several characters.
    qsizetype BackspaceStart(qsizetype pos);
    qsizetype RowStart(qsizetype pos);
    qsizetype RowEnd(qsizetype pos);
    // count rows down (negative: up); past the first or last row, the start
    // or the end of the text.
    qsizetype Rows(qsizetype pos, qsizetype count);
    void ForgetColumn() { column_.reset(); }

    // The word (or run of spaces) and the line, with its CR LF, around pos.
    std::pair<qsizetype, qsizetype> WordAround(qsizetype pos);
    std::pair<qsizetype, qsizetype> LineAround(qsizetype pos);

private:
    enum class Unit { Grapheme, Word };
    qsizetype Step(qsizetype pos, Unit unit, bool forward);

    const MemoDocument& document_;
    MemoLayout& layout_;
    std::optional<qreal> column_;
};
