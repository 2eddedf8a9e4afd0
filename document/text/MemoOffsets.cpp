#include "document/text/MemoOffsets.h"

#include "document/text/DisplayCharset.h"
#include "document/text/TextBuffer.h"

#include <algorithm>

MemoOffsets::Mark MemoOffsets::Step(Mark mark) const {
    const qsizetype size = buffer_.Size();
    if (buffer_.At(mark.pos) == '\r' && mark.pos + 1 < size && buffer_.At(mark.pos + 1) == '\n')
        return {mark.pos + 2, mark.offset + 1};
    char bytes[4];
    const qsizetype length = std::min<qsizetype>(4, size - mark.pos);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = buffer_.At(mark.pos + i);
    const DisplayCharset::Step step = DisplayCharset::Decode(QByteArrayView(bytes, length), 0);
    const int units = step.valid && QChar::requiresSurrogates(step.code) ? 2 : 1;
    return {mark.pos + step.length, mark.offset + units};
}

int MemoOffsets::OffsetOf(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, buffer_.Size());
    Mark mark = mark_.pos <= pos ? mark_ : Mark{};
    while (mark.pos < pos) {
        const Mark next = Step(mark);
        if (next.pos > pos)
            break;
        mark = next;
    }
    mark_ = mark;
    return mark.offset;
}

qsizetype MemoOffsets::PosOf(int offset) const {
    Mark mark = mark_.offset <= offset ? mark_ : Mark{};
    while (mark.offset < offset && mark.pos < buffer_.Size())
        mark = Step(mark);
    mark_ = mark;
    return mark.pos;
}

void MemoOffsets::Edited(qsizetype pos) {
    if (mark_.pos > pos)
        mark_ = {};
}
