/*
 * Maps byte positions to capped unit offsets and back; OffsetOf applies the limit before narrowing
 * to int, so large counts cannot wrap.
 */
#include "document/text/MemoOffsets.h"

#include "document/text/TextBuffer.h"

#include <algorithm>

int MemoOffsets::OffsetOf(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, buffer_.Size());
    return int(std::min<qsizetype>(buffer_.UnitsTo(pos), limit_));
}

qsizetype MemoOffsets::PosOf(int offset) const {
    return buffer_.PosOfUnits(std::min(offset, limit_));
}
