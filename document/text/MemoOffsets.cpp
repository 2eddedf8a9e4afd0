#include "document/text/MemoOffsets.h"

#include "document/text/CrLf.h"
#include "document/text/DisplayCharset.h"
#include "document/text/TextBuffer.h"

#include <algorithm>

MemoOffsets::Mark MemoOffsets::Step(Mark mark) const {
    const qsizetype size = buffer_.Size();
    if (buffer_.At(mark.pos) == '\r' && mark.pos + 1 < size && buffer_.At(mark.pos + 1) == '\n')
        return {mark.pos + CrLf::Length, mark.offset + 1};
    char bytes[DisplayCharset::LongestCharacter];
    const qsizetype length = std::min<qsizetype>(DisplayCharset::LongestCharacter, size - mark.pos);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = buffer_.At(mark.pos + i);
    const DisplayCharset::Step step = DisplayCharset::Decode(QByteArrayView(bytes, length), 0);
    const int units = step.valid && QChar::requiresSurrogates(step.code) ? 2 : 1;
    return {mark.pos + step.length, mark.offset + units};
}

// Counting stops at the limit: what lies beyond has no offset of its own.
int MemoOffsets::OffsetOf(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, buffer_.Size());
    Mark mark = mark_.pos <= pos ? mark_ : Mark{};
    while (mark.pos < pos && mark.offset < limit_) {
        const Mark next = Step(mark);
        if (next.pos > pos)
            break;
        mark = next;
    }
    mark_ = mark;
    return int(std::min<qint64>(mark.offset, limit_));
}

qsizetype MemoOffsets::PosOf(int offset) const {
    const qint64 wanted = std::min(offset, limit_);
    Mark mark = mark_.offset <= wanted ? mark_ : Mark{};
    while (mark.offset < wanted && mark.pos < buffer_.Size())
        mark = Step(mark);
    mark_ = mark;
    return mark.pos;
}

void MemoOffsets::Edited(qsizetype pos) {
    if (mark_.pos > pos)
        mark_ = {};
}
