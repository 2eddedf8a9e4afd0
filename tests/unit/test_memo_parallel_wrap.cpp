#include "document/text/TextBuffer.h"
#include "document/view/MemoAdvances.h"
#include "document/view/MemoLineWrap.h"
#include "document/view/MemoStyle.h"

#include <QFont>
#include <QRandomGenerator>
#include <QTest>
#include <functional>

namespace {

// Past the length from which the threads share a line's wrap.
constexpr qsizetype LineBytes = 5 << 20;
// A block of text repeated to fill the line: its widths are measured once,
// which keeps the wrap on one thread, to compare with, quick.
constexpr qsizetype BlockBytes = 64 * 1024;
constexpr qsizetype NoRepeats = LineBytes;

using Word = std::function<QString(QRandomGenerator&)>;

QString Letters(QRandomGenerator& random, char32_t first, char32_t last, int least, int most) {
    QString word;
    for (int i = random.bounded(least, most + 1); i > 0; --i) {
        const char32_t code = first + char32_t(random.bounded(int(last - first) + 1));
        word += QString::fromUcs4(&code, 1);
    }
    return word;
}

QByteArray Line(const Word& word, qsizetype blockBytes) {
    QRandomGenerator random(7);
    QByteArray block;
    while (block.size() < blockBytes)
        block += word(random).toUtf8();
    QByteArray line;
    while (line.size() < LineBytes)
        line += block;
    return line;
}

// Rows of the line's wrap, wrapped as the text area wraps it (on several
// threads, where the machine has them) and on this thread alone.
std::pair<std::vector<qsizetype>, std::vector<qsizetype>> BothWraps(const QByteArray& line,
                                                                    qreal width) {
    TextBuffer buffer;
    buffer.Assign(line);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const MemoStyle style(font);
    MemoAdvances advances(style.font);
    const MemoLineWrap::Context context{buffer, style, advances, width};
    MemoLineWrap shared;
    shared.Extend(context, 0, line.size(), 0);
    MemoLineWrap alone(MemoLineWrap{}, 0);
    MemoAdvances own(style.font);
    alone.Extend({buffer, style, own, width}, 0, line.size(), 0);
    const auto rows = [](const MemoLineWrap& wrap) {
        return std::vector<qsizetype>(wrap.Starts().begin(), wrap.Starts().end());
    };
    return {rows(shared), rows(alone)};
}

} // namespace

class MemoParallelWrapTest : public QObject {
    Q_OBJECT

private slots:
    void threads_find_the_rows_one_thread_finds_data();
    void threads_find_the_rows_one_thread_finds();
};

void MemoParallelWrapTest::threads_find_the_rows_one_thread_finds_data() {
    QTest::addColumn<Word>("word");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qsizetype>("block");
    QTest::newRow("Czech words") << Word([](QRandomGenerator& r) -> QString {
        return Letters(r, 'a', 'z', 1, 12) + (r.bounded(4) == 0 ? u'ř' : u'e') + u' ';
    }) << qreal(500) << BlockBytes;
    // Ideographs all of one width, clauses ended by punctuation that no row
    // starts with: rows of one part meet another's only now and then, often
    // a whole part later.
    QTest::newRow("CJK clauses") << Word([](QRandomGenerator& r) -> QString {
        return Letters(r, 0x4E00, 0x9FA5, 4, 20) + QChar(r.bounded(3) == 0 ? 0x3002 : 0xFF0C);
    }) << qreal(500) << NoRepeats;
    QTest::newRow("Arabic words") << Word([](QRandomGenerator& r) -> QString {
        return Letters(r, 0x0621, 0x063A, 2, 8) + u' ';
    }) << qreal(300) << BlockBytes;
    QTest::newRow("numbers and signs") << Word([](QRandomGenerator& r) -> QString {
        return QStringLiteral("{\"klíč\":%1.%2,\"v\":[%3]}")
            .arg(r.bounded(1000))
            .arg(r.bounded(100))
            .arg(r.bounded(100000));
    }) << qreal(400) << BlockBytes;
    QTest::newRow("mixed scripts") << Word([](QRandomGenerator& r) -> QString {
        switch (r.bounded(4)) {
        case 0:
            return Letters(r, 'a', 'z', 2, 9) + u' ';
        case 1:
            return Letters(r, 0x0430, 0x044F, 2, 9) + u' ';
        case 2:
            return Letters(r, 0x4E00, 0x9FA5, 1, 6);
        default:
            return Letters(r, 0x05D0, 0x05EA, 2, 6) + u' ';
        }
    }) << qreal(450) << BlockBytes;
}

void MemoParallelWrapTest::threads_find_the_rows_one_thread_finds() {
    QFETCH(Word, word);
    QFETCH(qreal, width);
    QFETCH(qsizetype, block);
    const auto [shared, alone] = BothWraps(Line(word, block), width);
    QVERIFY(alone.size() > 1000);
    QCOMPARE(shared.size(), alone.size());
    QVERIFY(shared == alone);
}

QTEST_MAIN(MemoParallelWrapTest)
#include "test_memo_parallel_wrap.moc"
