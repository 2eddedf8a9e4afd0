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

DisplayLine::DisplayLine(QByteArrayView bytes) {
    text_.reserve(bytes.size());
    byteAt_.reserve(size_t(bytes.size()) + 1);
    for (qsizetype pos = 0; pos < bytes.size();) {
        const DisplayCharset::Step step = DisplayCharset::Decode(bytes, pos);
        if (!step.valid)
            AppendBox(Hex(uchar(bytes[pos])), pos);
        else if (DrawnAsBox(step.code))
            AppendBox(Hex(uint(step.code)), pos);
        else
            Append(step.code, pos);
        pos += step.length;
    }
    byteAt_.push_back(qint32(bytes.size()));
}

void DisplayLine::Append(char32_t code, qsizetype byte) {
    if (QChar::requiresSurrogates(code)) {
        text_ += QChar(QChar::highSurrogate(code));
        text_ += QChar(QChar::lowSurrogate(code));
        byteAt_.push_back(qint32(byte));
    } else {
        text_ += QChar(code);
    }
    byteAt_.push_back(qint32(byte));
}

void DisplayLine::AppendBox(QString label, qsizetype byte) {
    boxes_.push_back({int(text_.size()), std::move(label)});
    text_ += Placeholder;
    byteAt_.push_back(qint32(byte));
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
    while (index > 0 && byteAt_[size_t(index) - 1] == byteAt_[size_t(index)])
        --index;
    return index;
}
