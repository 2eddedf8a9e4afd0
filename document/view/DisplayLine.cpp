/*
 * Turns document bytes into drawable UTF-16 text in one pass and maps between the two. The
 * constructor fills three tables together: the text, the starting byte of each unit plus a final
 * entry for the byte count, and the boxes. Both tables are built in ascending order, which the
 * binary searches in the lookups rely on.
 */
#include "document/view/DisplayLine.h"

#include "document/text/DisplayCharset.h"

#include <algorithm>

namespace {

constexpr char32_t Delete = 0x7F;
constexpr char32_t LastC1Control = 0x9F;
constexpr int HexDigits = 2;

// The C0 controls but tab, DEL and the C1 controls.
bool DrawnAsBox(char32_t code) {
    return (code < U' ' && code != U'\t') || (code >= Delete && code <= LastC1Control);
}

QString Hex(uint value) {
    return QString::number(value, 16).toUpper().rightJustified(HexDigits, u'0');
}

} // namespace

// Written in place: a character takes at most one unit of the text for each
// of its bytes (a placeholder one, four bytes two), and most are ASCII.
DisplayLine::DisplayLine(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    text_.resize(size);
    byteAt_.resize(size_t(size) + 1);
    // Taken after the resize: the writes below go straight through this pointer, so the text must
    // not be resized again until they end.
    char16_t* units = reinterpret_cast<char16_t*>(text_.data());
    qsizetype length = 0;
    const auto put = [&](char16_t unit, qsizetype byte) {
        units[length] = unit;
        byteAt_[size_t(length++)] = qint32(byte);
    };
    const auto box = [&](QString label, qsizetype byte) {
        // The box must be recorded before put, which advances length past the placeholder.
        boxes_.push_back({int(length), std::move(label)});
        put(Placeholder.unicode(), byte);
    };
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype pos = 0; pos < size;) {
        if (data[pos] >= U' ' && data[pos] < Delete) {
            put(data[pos], pos);
            ++pos;
            continue;
        }
        const DisplayCharset::Step step = DisplayCharset::Decode(bytes, pos);
        if (!step.valid) {
            box(Hex(data[pos]), pos);
        } else if (DrawnAsBox(step.code)) {
            // The label shows the decoded code, not the first byte: C2 85 gives one box, 85.
            box(Hex(uint(step.code)), pos);
        } else if (QChar::requiresSurrogates(step.code)) {
            put(QChar::highSurrogate(step.code), pos);
            // Both halves carry the same byte, so byteAt_ can repeat a value.
            put(QChar::lowSurrogate(step.code), pos);
        } else {
            put(char16_t(step.code), pos);
        }
        pos += step.length;
    }
    text_.truncate(length);
    byteAt_[size_t(length)] = qint32(size);
    byteAt_.resize(size_t(length) + 1);
}

std::vector<DisplayLine::Box>::const_iterator DisplayLine::BoxFrom(int index) const {
    return std::lower_bound(boxes_.begin(), boxes_.end(), index,
                            [](const Box& box, int i) { return box.index < i; });
}

int DisplayLine::IndexOf(qsizetype byte) const {
    const auto found = std::lower_bound(byteAt_.begin(), byteAt_.end(), qint32(byte));
    if (found == byteAt_.end())
        return int(text_.size());
    // A byte inside a character belongs to the character before.
    int index = int(found - byteAt_.begin());
    if (*found > byte)
        --index;
    // Steps from a low surrogate back to its high one. With byteAt_ 0, 1, 1, 5, byte 3 finds index
    // 3, drops to 2, then ends at 1.
    while (index > 0 && byteAt_[size_t(index) - 1] == byteAt_[size_t(index)])
        --index;
    return index;
}
