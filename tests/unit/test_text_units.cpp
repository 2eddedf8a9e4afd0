// Accessible character offsets, as the text's per-block counts give them,
// against a plain count from the start of the text.
#include "document/text/DisplayCharset.h"
#include "document/text/MemoOffsets.h"
#include "document/text/TextBuffer.h"

#include <QTest>
#include <algorithm>
#include <random>
#include <vector>

namespace {

// Runs of ASCII long enough for the sixteen-byte steps, and every kind of
// character and broken sequence between them.
class MixedSource {
public:
    // The seed fixes the whole sequence of draws, so a failing run can be repeated as long as the
    // calls keep their number and order.
    explicit MixedSource(quint64 seed) : random_(seed) {}

    // Gives 0 to bound - 1, so bound must be at least 1. Callers that want the end of a text
    // included pass its size plus one, which also makes an empty text acceptable.
    qsizetype Below(qsizetype bound) {
        return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random_);
    }

    // ascii: only ASCII characters and line breaks.
    QByteArray Text(qsizetype size, bool ascii = false) {
        // The three line breaks must stay first: for ASCII text the index is drawn from 0 to 2.
        static const char* const pieces[] = {
            "\r\n",         "\r",
            "\n",           "\xc5\xbe",
            "\xe2\x82\xac", "\xf0\x9f\x98\x80",
            "\xe2\x82",     "\xf0\x9f",
            "\x80",         "\xff",
            "\xc0\xaf",     "\xed\xa0\x80",
            "\r\r\n",       "\xf4\x90\x80\x80",
            "\xe0\x80\x80",
        };
        QByteArray text;
        // The size is a minimum. The last piece or run is added whole, so the text may end up
        // longer.
        while (text.size() < size) {
            if (Below(3) == 0) {
                text += pieces[ascii ? Below(3) : Below(std::size(pieces))];
                continue;
            }
            // A quarter of the runs may reach 200 characters, the others stop at 12, so block
            // edges fall both inside long ASCII stretches and close to other pieces.
            const qsizetype length = Below(4) == 0 ? 1 + Below(200) : 1 + Below(12);
            for (qsizetype i = 0; i < length; ++i)
                text += Below(30) == 0 ? '\n' : Below(30) == 0 ? '\r' : char('a' + Below(26));
        }
        return text;
    }

private:
    std::mt19937_64 random_;
};

// Every character boundary of the text with the units before it, found by
// stepping from the first byte to the last.
struct PlainCount {
    // The two lists run in parallel: units[i] counts what lies before boundaries[i]. Both start at
    // 0 and rise strictly, which the binary searches need, and the first entry keeps back() valid
    // for an empty text.
    std::vector<qsizetype> boundaries{0};
    std::vector<qsizetype> units{0};

    explicit PlainCount(QByteArrayView text) {
        for (qsizetype pos = 0; pos < text.size();) {
            int add = 1;
            // A carriage return with its line feed is one unit over two bytes, so "a\r\nb" gives
            // boundaries 0, 1, 3, 4 and units 0, 1, 2, 3.
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                pos += 2;
            } else {
                const DisplayCharset::Step step = DisplayCharset::Decode(text, pos);
                // Code points above 0xFFFF take a surrogate pair in UTF-16, hence two units. A
                // broken sequence counts as one unit, however many bytes the step covers.
                add = step.valid && step.code > 0xFFFF ? 2 : 1;
                pos += step.length;
            }
            boundaries.push_back(pos);
            units.push_back(units.back() + add);
        }
    }

    // A place inside a character counts as the character's start. In "a\r\nb", place 2 finds 3 as
    // the next boundary, steps back to boundary 1 and gives 1 unit.
    qsizetype UnitsTo(qsizetype pos) const {
        const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), pos);
        return units[size_t(after - boundaries.begin()) - 1];
    }
    // A count that falls between the two units of a pair gives the end of that character: with
    // units 0, 2 and boundaries 0, 4, one unit gives place 4. Negative counts give 0, and counts
    // past the total give the end of the text.
    qsizetype PosOfUnits(qsizetype wanted) const {
        const auto at = std::lower_bound(units.begin(), units.end(), wanted);
        return at == units.end() ? boundaries.back() : boundaries[size_t(at - units.begin())];
    }
};

// What differs at `checks` random places and at both ends, or an empty string.
QString Mismatch(const TextBuffer& buffer, const QByteArray& text, MixedSource& source,
                 int checks) {
    const PlainCount plain(text);
    const qsizetype total = plain.units.back();
    // Checks the reference itself first; otherwise a mistake in the plain count would be blamed on
    // the buffer.
    if (total != DisplayCharset::ToClipboardText(text).size())
        return QStringLiteral("the plain count is not the clipboard text's length");
    for (int i = 0; i < checks + 2; ++i) {
        const qsizetype pos = i == 0 ? 0 : i == 1 ? text.size() : source.Below(text.size() + 1);
        if (buffer.UnitsTo(pos) != plain.UnitsTo(pos))
            return QStringLiteral("units to %1: %2, counted %3")
                .arg(pos)
                .arg(buffer.UnitsTo(pos))
                .arg(plain.UnitsTo(pos));
        // Draws from -1 to total + 1, so counts just outside the text are tried at both ends too.
        const qsizetype units = i == 0 ? 0 : i == 1 ? total : source.Below(total + 3) - 1;
        if (buffer.PosOfUnits(units) != plain.PosOfUnits(units))
            return QStringLiteral("place of %1 units: %2, counted %3")
                .arg(units)
                .arg(buffer.PosOfUnits(units))
                .arg(plain.PosOfUnits(units));
    }
    return {};
}

} // namespace

class TextUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void largeTextMapsAtRandomPlaces_data() {
        QTest::addColumn<qsizetype>("blockSize");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("ascii");
        QTest::newRow("blocks of the text area")
            << TextBuffer::BlockSize << qsizetype(4 << 20) << false;
        QTest::newRow("blocks of the text area, ASCII")
            << TextBuffer::BlockSize << qsizetype(4 << 20) << true;
        QTest::newRow("blocks of 64 bytes") << qsizetype(64) << qsizetype(200000) << false;
        // With blocks this small, a character of three or four bytes cannot fit in one block.
        QTest::newRow("blocks of 2 bytes") << qsizetype(2) << qsizetype(20000) << false;
    }

    // Loaded at once, the blocks are counted on several threads.
    void largeTextMapsAtRandomPlaces() {
        QFETCH(qsizetype, blockSize);
        QFETCH(qsizetype, size);
        QFETCH(bool, ascii);
        // The same source goes on to choose the places in Mismatch, so a change to how the text is
        // made also moves the places checked.
        MixedSource source{quint64(blockSize)};
        const QByteArray text = source.Text(size, ascii);
        TextBuffer buffer(blockSize);
        buffer.Assign(text);
        const QString wrong = Mismatch(buffer, text, source, 5000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void countsFollowEdits_data() {
        QTest::addColumn<qsizetype>("blockSize");
        QTest::newRow("blocks of 1 byte") << qsizetype(1);
        QTest::newRow("blocks of 5 bytes") << qsizetype(5);
        QTest::newRow("blocks of 64 bytes") << qsizetype(64);
        QTest::newRow("blocks of 4 KB") << qsizetype(4096);
    }

    // Edits next to a block edge change where the characters beside it end.
    void countsFollowEdits() {
        QFETCH(qsizetype, blockSize);
        MixedSource source(quint64(blockSize) + 100);
        QByteArray text = source.Text(20000);
        TextBuffer buffer(blockSize);
        buffer.Assign(text);
        // Text and buffer get the same edit and are compared after it, so a failure names the
        // first step at which they part.
        for (int step = 0; step < 400; ++step) {
            const qsizetype pos = source.Below(text.size() + 1);
            // Below 1000 bytes the text can only grow, which keeps erasing from wearing it away.
            if (source.Below(2) == 0 || text.size() < 1000) {
                // Every tenth step may insert thousands of bytes, enough to fill many small blocks
                // at once. The place is any byte, so an insertion can split a character or a line
                // break pair.
                const QByteArray bytes = source.Text(1 + source.Below(step % 10 == 0 ? 5000 : 8));
                text.insert(pos, bytes);
                buffer.Insert(pos, bytes);
            } else {
                // Cut to what is left after the place. At the very end this is 0, so erasing
                // nothing is tried as well.
                const qsizetype length = std::min(text.size() - pos, 1 + source.Below(40));
                text.remove(pos, length);
                buffer.Erase(pos, length);
            }
            const QString wrong = Mismatch(buffer, text, source, 30);
            QVERIFY2(wrong.isEmpty(),
                     qPrintable(QStringLiteral("step %1: %2").arg(step).arg(wrong)));
        }
    }

    // Offsets are ints; past the limit every place has the limit.
    void offsetsStopAtTheLimit() {
        MixedSource source(9);
        const QByteArray text = source.Text(300000);
        TextBuffer buffer(64);
        buffer.Assign(text);
        const PlainCount plain(text);
        // Half the total puts places on both sides of the limit without needing a text of billions
        // of units.
        const int limit = int(plain.units.back() / 2);
        const MemoOffsets offsets(buffer, limit);
        for (int i = 0; i < 2000; ++i) {
            const qsizetype pos = source.Below(text.size() + 1);
            QCOMPARE(offsets.OffsetOf(pos), int(std::min<qsizetype>(plain.UnitsTo(pos), limit)));
            // Offsets run up to twice the limit, less one; those beyond it must give the same
            // place as the limit itself.
            const int offset = int(source.Below(qsizetype(limit) * 2));
            QCOMPARE(offsets.PosOf(offset), plain.PosOfUnits(std::min(offset, limit)));
        }
    }
};

QTEST_GUILESS_MAIN(TextUnitsTest)
#include "test_text_units.moc"
