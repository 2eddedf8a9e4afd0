#include "document/text/TextUnits.h"

#include "document/text/CrLf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextUnits {
namespace {

constexpr qsizetype None = std::numeric_limits<qsizetype>::max();

struct Character {
    qsizetype length = 1;
    int units = 1;
};

// The character that starts at view[pos], with the view holding what of
// the text follows it, up to a whole character.
Character CharacterIn(QByteArrayView view, qsizetype pos) {
    if (view[pos] == '\r' && pos + 1 < view.size() && view[pos + 1] == '\n')
        return {CrLf::Length, 1};
    const DisplayCharset::Step step = DisplayCharset::Decode(view, pos);
    return {step.length, step.valid && QChar::requiresSurrogates(step.code) ? 2 : 1};
}

// The character that starts at offset at of the block.
Character CharacterAt(const Frame& frame, qsizetype at) {
    const qsizetype size = frame.bytes.size();
    if (size - at > Reach)
        return CharacterIn(frame.bytes, at);
    char near[2 * Reach];
    const qsizetype left = size - at;
    std::memcpy(near, frame.bytes.data() + at, size_t(left));
    std::memcpy(near + left, frame.after, size_t(frame.afterSize));
    return CharacterIn(QByteArrayView(near, left + frame.afterSize), 0);
}

// Where the block's first character starts, past the end of one that starts
// before it, and that character's units.
struct Head {
    qsizetype start = 0;
    int units = 0;
};

Head HeadOf(const Frame& frame) {
    char near[3 * Reach];
    const qsizetype own = std::min(frame.bytes.size(), Reach);
    std::memcpy(near, frame.before, size_t(frame.beforeSize));
    std::memcpy(near + frame.beforeSize, frame.bytes.data(), size_t(own));
    qsizetype length = frame.beforeSize + own;
    if (own < Reach) {
        std::memcpy(near + length, frame.after, size_t(frame.afterSize));
        length += frame.afterSize;
    }
    const QByteArrayView view(near, length);
    // A byte that can start a character does start one, but for an LF after
    // a CR; only a CR or a lead byte can reach past itself.
    for (qsizetype at = 0; at < frame.beforeSize; ++at) {
        const bool pairedLf = at > 0 && near[at - 1] == '\r' && near[at] == '\n';
        if (!DisplayCharset::CanStart(near[at]) || pairedLf)
            continue;
        const Character character = CharacterIn(view, at);
        if (at + character.length > frame.beforeSize)
            return {at + character.length - frame.beforeSize, character.units};
    }
    return {};
}

// Sixteen one-byte characters at a time: their units, or -1 where they are
// not all ASCII or the last is a CR that may pair with the byte after.
#if defined(__SSE2__)
constexpr qsizetype Run = sizeof(__m128i);

int RunUnits(const char* data) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    if (_mm_movemask_epi8(bytes) != 0 || data[Run - 1] == '\r')
        return -1;
    const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    if (lf == 0)
        return int(Run);
    const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return int(Run) - __builtin_popcount(lf & (cr << 1));
}
#else
constexpr qsizetype Run = 16;

int RunUnits(const char*) {
    return -1;
}
#endif

struct Walk {
    qsizetype at = 0;
    qsizetype units = 0;
};

// Steps over whole characters from a start on, while the next one ends at or
// before endCap and fewer than unitCap units are counted.
Walk Advance(const Frame& frame, Walk walk, qsizetype endCap, qsizetype unitCap) {
    const qsizetype size = frame.bytes.size();
    const char* data = frame.bytes.data();
    while (walk.at < size && walk.units < unitCap) {
        if (walk.at + Run <= std::min(size, endCap)) {
            const int units = RunUnits(data + walk.at);
            if (units >= 0 && walk.units + units <= unitCap) {
                walk.at += Run;
                walk.units += units;
                continue;
            }
        }
        const Character character = CharacterAt(frame, walk.at);
        if (walk.at + character.length > endCap)
            break;
        walk.at += character.length;
        walk.units += character.units;
    }
    return walk;
}

} // namespace

Frame Framed(QByteArrayView bytes, QByteArrayView before, QByteArrayView after) {
    Frame frame;
    frame.bytes = bytes;
    frame.beforeSize = std::min(before.size(), Reach);
    if (frame.beforeSize > 0)
        std::memcpy(frame.before, before.data() + before.size() - frame.beforeSize,
                    size_t(frame.beforeSize));
    frame.afterSize = std::min(after.size(), Reach);
    if (frame.afterSize > 0)
        std::memcpy(frame.after, after.data(), size_t(frame.afterSize));
    return frame;
}

qsizetype Count(const Frame& frame) {
    return Advance(frame, {HeadOf(frame).start, 0}, None, None).units;
}

qsizetype CountTo(const Frame& frame, qsizetype at) {
    const Head head = HeadOf(frame);
    if (at < head.start)
        return -head.units;
    return Advance(frame, {head.start, 0}, at, None).units;
}

qsizetype Find(const Frame& frame, qsizetype units) {
    const Walk walk = Advance(frame, {HeadOf(frame).start, 0}, None, units);
    return walk.units >= units ? walk.at : -1;
}

} // namespace TextUnits
