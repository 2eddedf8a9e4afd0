// The text buffer and its line index under random edit sequences, checked
// against a std::string after every step.
//
// Input: the block size, then a sequence of operations, each an opcode byte
// and its operands.

#include "document/text/TextBuffer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs one sequence of operations, decoded from the fuzzer's bytes, on a TextBuffer and on a
// std::string that serves as its model. LLVMFuzzerTestOneInput picks the block size, then
// alternates Step, which changes both sides alike, with Check, which works out the expected lines
// from the model and compares them. Positions and lengths are drawn from the model's size, so they
// are in range only while the two sides agree. The first difference ends in abort(), which
// libFuzzer reports as a crash with its input.
constexpr size_t MostText = 32 * 1024;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "text buffer: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what) {
    if (!holds)
        Fail(what);
}

// Mostly line-break bytes and letters, so that CR LF pairs form and break
// apart often; now and then any byte.
std::string Bytes(FuzzedDataProvider& input, size_t most) {
    // CR and LF fill half of the eight entries. Choices 0 to 223 are 28 full rounds of them, so
    // the entries are equally likely: 9 gives 9 % 8 = 1, an LF. Choices 224 to 255 go in as they
    // are.
    static constexpr char Alphabet[] = {'\r', '\n', 'a', 'b', '\r', '\n', '\0', 'z'};
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, most);
    std::string bytes;
    // The second condition stops at the end of the input; a spent provider would go on yielding 0,
    // which maps to CR.
    for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        const uint8_t choice = input.ConsumeIntegral<uint8_t>();
        bytes += choice < 224 ? Alphabet[choice % sizeof Alphabet] : char(choice);
    }
    return bytes;
}

// The view owns nothing, so the string must outlive it and stay unchanged meanwhile.
QByteArrayView View(const std::string& bytes) {
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

std::vector<qsizetype> LineStarts(const std::string& text) {
    std::vector<qsizetype> starts{0};
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i - 1] == '\r' && text[i] == '\n')
            starts.push_back(qsizetype(i + 1));
    return starts;
}

void Check(const TextBuffer& buffer, const std::string& model) {
    const qsizetype size = qsizetype(model.size());
    Require(buffer.Size() == size, "size");
    Require(buffer.Slice(0, size) == View(model), "content");
    std::string joined;
    for (const QByteArrayView piece : buffer.Pieces())
        joined.append(piece.data(), size_t(piece.size()));
    Require(joined == model && buffer.Equals(View(model)), "pieces");
    const std::vector<qsizetype> starts = LineStarts(model);
    const qsizetype lines = qsizetype(starts.size());
    Require(buffer.LineCount() == lines, "line count");
    for (qsizetype line = 0; line < lines; ++line) {
        Require(buffer.LineStart(line) == starts[size_t(line)], "line start");
        // A line's end leaves out its CR LF, hence the 2; the last line has no break and runs to
        // the end of the text. In "a\r\nb" the ends are 1 and 4.
        const qsizetype end = line + 1 < lines ? starts[size_t(line) + 1] - 2 : size;
        Require(buffer.LineEnd(line) == end, "line end");
    }
    // Every position of a small text; of a large one, a spread of positions
    // and those around a spread of line starts.
    const qsizetype stride = std::max<qsizetype>(1, size / 256);
    // Up to 127 lines this is 1 and every break is checked; 200 lines give 200 / 64 = 3, every
    // third break.
    const qsizetype lineStride = std::max<qsizetype>(1, lines / 64);
    const auto lineOf = [&starts](qsizetype pos) {
        return qsizetype(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    };
    for (qsizetype pos = 0; pos <= size; pos += stride)
        Require(buffer.LineOf(pos) == lineOf(pos), "line of a position");
    for (qsizetype line = 1; line < lines; line += lineStride) {
        for (qsizetype pos = starts[size_t(line)] - 2; pos <= starts[size_t(line)]; ++pos)
            Require(buffer.LineOf(pos) == lineOf(pos), "line of a position near a break");
    }
}

qsizetype Position(FuzzedDataProvider& input, const std::string& model) {
    return qsizetype(input.ConsumeIntegralInRange<size_t>(0, model.size()));
}

void Step(FuzzedDataProvider& input, TextBuffer& buffer, std::string& model) {
    // Erasing holds two of the eight numbers, which helps to balance the operations that add text.
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
        const qsizetype pos = Position(input, model);
        const std::string bytes = Bytes(input, 12);
        buffer.Insert(pos, View(bytes));
        model.insert(size_t(pos), bytes);
        break;
    }
    case 1: {
        const qsizetype pos = Position(input, model);
        // The length is limited to what follows pos, so the range never runs past the end; at the
        // end of the text only 0 is left.
        const qsizetype length =
            qsizetype(input.ConsumeIntegralInRange<size_t>(0, model.size() - size_t(pos)));
        const std::string bytes = Bytes(input, 12);
        buffer.Replace(pos, length, View(bytes));
        model.replace(size_t(pos), size_t(length), bytes);
        break;
    }
    case 2:
    case 3: {
        const qsizetype pos = Position(input, model);
        const qsizetype length =
            qsizetype(input.ConsumeIntegralInRange<size_t>(0, model.size() - size_t(pos)));
        buffer.Erase(pos, length);
        model.erase(size_t(pos), size_t(length));
        break;
    }
    case 4: {
        // The buffer's own bytes inserted into itself, read while it changes.
        const qsizetype from = Position(input, model);
        const qsizetype length =
            qsizetype(input.ConsumeIntegralInRange<size_t>(0, model.size() - size_t(from)));
        const qsizetype to = Position(input, model);
        QByteArray scratch;
        // scratch is declared outside the call so that it outlasts own, which the Insert below
        // still reads.
        const QByteArrayView own = buffer.Range(from, length, scratch);
        Require(own == View(model.substr(size_t(from), size_t(length))), "range");
        buffer.Insert(to, own);
        // substr makes a copy before the insertion moves anything, so from and length refer to the
        // text as it was, even when to lies inside that range.
        model.insert(size_t(to), model.substr(size_t(from), size_t(length)));
        break;
    }
    case 5: {
        // Enough to fill many blocks; a text grown large enough is cut down
        // instead, to keep each step quick.
        if (model.size() > MostText) {
            // The buffer is cut first because both lengths come from model.size(), which the
            // model's own erase changes. From 40000 bytes both lose 20000.
            buffer.Erase(0, qsizetype(model.size() / 2));
            model.erase(0, model.size() / 2);
            break;
        }
        const qsizetype pos = Position(input, model);
        // Each copy ends in CR LF and so adds at least one line. A unit has at most 6 bytes, so
        // 1500 copies add at most 9000.
        const std::string unit = Bytes(input, 4) + "\r\n";
        std::string bytes;
        const size_t copies = input.ConsumeIntegralInRange<size_t>(1, 1500);
        for (size_t i = 0; i < copies; ++i)
            bytes += unit;
        buffer.Insert(pos, View(bytes));
        model.insert(size_t(pos), bytes);
        break;
    }
    case 6: {
        const std::string text = Bytes(input, 64);
        // The size is passed along because the text may hold zero bytes, which would otherwise end
        // it early.
        buffer.Assign(QByteArray(text.data(), qsizetype(text.size())));
        model = text;
        break;
    }
    case 7:
        if (input.ConsumeBool()) {
            buffer.Clear();
            model.clear();
        } else {
            // The Check after this step also shows whether asking for the contiguous text left the
            // content and the line index intact.
            Require(buffer.Contiguous() == View(model), "contiguous");
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Tiny blocks put block edges everywhere; the default one is used too.
    const auto blockSize = input.ConsumeIntegralInRange<qsizetype>(0, 64);
    // A drawn 0 stands for the default size, so the buffer is never made with a block size of 0.
    TextBuffer buffer(blockSize == 0 ? TextBuffer::BlockSize : blockSize);
    std::string model;
    Check(buffer, model);
    // The loop ends because each Step takes at least one byte for its opcode.
    while (input.remaining_bytes() > 0) {
        Step(input, buffer, model);
        Check(buffer, model);
    }
    return 0;
}
