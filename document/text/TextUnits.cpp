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

// Up to sixteen bytes at a time, from a character's start: the whole
// characters that end within them, with their units, where all of them are
// valid UTF-8 (or ASCII) and none is a CR that may pair with the byte after
// the run; otherwise no length, and they go one by one.
struct Run {
    int length = 0;
    int units = 0;
};

#if defined(__SSE2__)
constexpr qsizetype RunLength = sizeof(__m128i);

Run RunAt(const char* data) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const auto mask = [](__m128i lanes) { return unsigned(_mm_movemask_epi8(lanes)); };
    const auto is = [&bytes](int byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(byte))); };
    const auto atLeast = [&bytes](int byte) {
        return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(byte - 1)));
    };
    const auto atMost = [&bytes](int byte) {
        return _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(byte + 1)));
    };
    // Signed bytes: 0x80 to 0xBF are -128 to -65, 0xC0 and up -64 to -1.
    const __m128i negative = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
    const __m128i continuationLanes = atMost(-65);
    const __m128i lead4Lanes = _mm_and_si128(atLeast(-16), negative);
    const __m128i crLanes = is('\r');
    const __m128i pairLanes = _mm_and_si128(is('\n'), _mm_slli_si128(crLanes, 1));
    const unsigned high = mask(negative);
    const unsigned cr = mask(crLanes);
    const unsigned continuation = mask(continuationLanes);
    const unsigned lead = high & ~continuation;
    const unsigned lead3 = mask(atLeast(-32)) & high;
    const unsigned lead4 = mask(lead4Lanes);
    // The lead bytes whose characters end past the run, and a CR at its end.
    const unsigned reaching =
        (lead & 0x8000u) | (lead3 & 0xC000u) | (lead4 & 0xE000u) | (cr & 0x8000u);
    const int length = reaching ? __builtin_ctz(reaching) : int(RunLength);
    if (high != 0) {
        const unsigned within = (1u << length) - 1;
        // The continuations the leads before the cut want, all before it too.
        const unsigned wanted =
            ((lead & within) << 1) | ((lead3 & within) << 2) | ((lead4 & within) << 3);
        const unsigned bad = mask(_mm_or_si128(is(0xC0), is(0xC1))) | (mask(atLeast(-11)) & high);
        // The second byte's narrower ranges: no overlong forms, no surrogates,
        // nothing beyond U+10FFFF.
        const unsigned narrow = ((mask(is(0xE0)) << 1) & mask(atMost(-97))) |
                                ((mask(is(0xED)) << 1) & mask(atLeast(-96))) |
                                ((mask(is(0xF0)) << 1) & mask(atMost(-113))) |
                                ((mask(is(0xF4)) << 1) & mask(atLeast(-112)));
        if ((((continuation ^ wanted) | bad | narrow) & within) || (wanted & ~within))
            return {};
    }
    // Each lane's units: one for a byte that starts a character, two for a
    // four-byte one, none for the LF of a CR LF; summed over the run.
    const __m128i one = _mm_set1_epi8(1);
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i units = _mm_sub_epi8(
        _mm_add_epi8(_mm_andnot_si128(continuationLanes, one), _mm_and_si128(lead4Lanes, one)),
        _mm_and_si128(pairLanes, one));
    const __m128i counted =
        _mm_and_si128(units, _mm_cmplt_epi8(lanes, _mm_set1_epi8(char(length))));
    const __m128i sums = _mm_sad_epu8(counted, _mm_setzero_si128());
    return {length, _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4)};
}
#else
constexpr qsizetype RunLength = 16;

Run RunAt(const char*) {
    return {};
}
#endif

struct Walk {
    qsizetype at = 0;
    qsizetype units = 0;
};

bool IsContinuation(uchar byte) {
    return (byte & 0xC0) == 0x80;
}

// The character at p with the Reach bytes after it in the block: the rules
// of DisplayCharset::Decode, inline, since most characters are read here.
Character CharacterWithin(const uchar* p) {
    const uchar lead = p[0];
    if (lead < 0x80)
        return lead == '\r' && p[1] == '\n' ? Character{CrLf::Length, 1} : Character{};
    int length = 0;
    bool second = IsContinuation(p[1]);
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second = lead == 0xE0   ? p[1] >= 0xA0 && p[1] <= 0xBF
                 : lead == 0xED ? p[1] >= 0x80 && p[1] <= 0x9F
                                : second;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second = lead == 0xF0   ? p[1] >= 0x90 && p[1] <= 0xBF
                 : lead == 0xF4 ? p[1] >= 0x80 && p[1] <= 0x8F
                                : second;
    }
    if (length == 0 || !second || (length > 2 && !IsContinuation(p[2])) ||
        (length > 3 && !IsContinuation(p[3])))
        return {};
    return {length, length == 4 ? 2 : 1};
}

// Steps over whole characters from a start on, while the next one ends at or
// before endCap and fewer than unitCap units are counted.
Walk Advance(const Frame& frame, Walk walk, qsizetype endCap, qsizetype unitCap) {
    const qsizetype size = frame.bytes.size();
    const char* data = frame.bytes.data();
    qsizetype oneByOne = 0;
    while (walk.at < size && walk.units < unitCap) {
        if (walk.at >= oneByOne && walk.at + RunLength <= size) {
            const Run run = RunAt(data + walk.at);
            if (run.length > 0 && walk.at + run.length <= endCap &&
                walk.units + run.units <= unitCap) {
                walk.at += run.length;
                walk.units += run.units;
                continue;
            }
            oneByOne = walk.at + RunLength;
        }
        const Character character =
            size - walk.at > Reach ? CharacterWithin(reinterpret_cast<const uchar*>(data) + walk.at)
                                   : CharacterAt(frame, walk.at);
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
