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
constexpr qsizetype SharedLineBytes = 5 << 20;
// Long enough for rows kept past an edit, short enough for one thread.
constexpr qsizetype EditedLineBytes = 256 * 1024;
// A block of text repeated to fill a line: its widths are measured once,
// which keeps the wrap on one thread, to compare with, quick.
constexpr qsizetype BlockBytes = 64 * 1024;

using Word = std::function<QString(QRandomGenerator&)>;

QString Letters(QRandomGenerator& random, char32_t first, char32_t last, int least, int most) {
    QString word;
    for (int i = random.bounded(least, most + 1); i > 0; --i) {
        const char32_t code = first + char32_t(random.bounded(int(last - first) + 1));
        word += QString::fromUcs4(&code, 1);
    }
    return word;
}

QString CzechWords(QRandomGenerator& r) {
    return Letters(r, 'a', 'z', 1, 12) + (r.bounded(4) == 0 ? u'ř' : u'e') + u' ';
}

// Ideographs all of one width, clauses ended by punctuation that no row
// starts with: two wraps out of step keep so for long.
QString CjkClauses(QRandomGenerator& r) {
    return Letters(r, 0x4E00, 0x9FA5, 4, 20) + QChar(r.bounded(3) == 0 ? 0x3002 : 0xFF0C);
}

QString ArabicWords(QRandomGenerator& r) {
    return Letters(r, 0x0621, 0x063A, 2, 8) + u' ';
}

QString NumbersAndSigns(QRandomGenerator& r) {
    return QStringLiteral("{\"klíč\":%1.%2,\"v\":[%3]}")
        .arg(r.bounded(1000))
        .arg(r.bounded(100))
        .arg(r.bounded(100000));
}

// ASCII alone, which the threads wrap from the advances they copy.
QString AsciiJson(QRandomGenerator& r) {
    return QStringLiteral("{\"k\":%1.%2,\"v\":[%3,\"%4\"]}")
        .arg(r.bounded(1000))
        .arg(r.bounded(100))
        .arg(r.bounded(100000))
        .arg(Letters(r, 'a', 'z', 1, 9));
}

QString MixedScripts(QRandomGenerator& r) {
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
}

QByteArray Line(const Word& word, qsizetype lineBytes, qsizetype blockBytes) {
    QRandomGenerator random(7);
    QByteArray block;
    while (block.size() < blockBytes)
        block += word(random).toUtf8();
    QByteArray line;
    while (line.size() < lineBytes)
        line += block;
    return line;
}

QFont WrapFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

using Rows = std::vector<qsizetype>;

Rows RowsOf(const MemoLineWrap& wrap) {
    return Rows(wrap.Starts().begin(), wrap.Starts().end());
}

// The rows of the buffer's one line, all of them, wrapped from the start on
// this thread alone.
Rows FreshRows(const TextBuffer& buffer, const MemoStyle& style, qreal width) {
    MemoAdvances advances(style.font);
    MemoLineWrap wrap(MemoLineWrap{}, 0);
    wrap.Extend({buffer, style, advances, width}, 0, buffer.Size(), 0);
    return RowsOf(wrap);
}

// The first character start at or after pos.
qsizetype CharacterStart(const QByteArray& line, qsizetype pos) {
    while (pos < line.size() && (uchar(line[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

} // namespace

class MemoLineWrapTest : public QObject {
    Q_OBJECT

private slots:
    void threads_find_the_rows_one_thread_finds_data();
    void threads_find_the_rows_one_thread_finds();
    void an_edit_keeps_the_rows_a_fresh_wrap_finds_data();
    void an_edit_keeps_the_rows_a_fresh_wrap_finds();
};

void MemoLineWrapTest::threads_find_the_rows_one_thread_finds_data() {
    QTest::addColumn<Word>("word");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qsizetype>("block");
    QTest::newRow("Czech words") << Word(CzechWords) << qreal(500) << BlockBytes;
    // Rows of one part meet another's often a whole part later.
    QTest::newRow("CJK clauses") << Word(CjkClauses) << qreal(500) << SharedLineBytes;
    QTest::newRow("Arabic words") << Word(ArabicWords) << qreal(300) << BlockBytes;
    QTest::newRow("numbers and signs") << Word(NumbersAndSigns) << qreal(400) << BlockBytes;
    QTest::newRow("ASCII JSON") << Word(AsciiJson) << qreal(400) << BlockBytes;
    QTest::newRow("mixed scripts") << Word(MixedScripts) << qreal(450) << BlockBytes;
}

void MemoLineWrapTest::threads_find_the_rows_one_thread_finds() {
    QFETCH(Word, word);
    QFETCH(qreal, width);
    QFETCH(qsizetype, block);
    const QByteArray line = Line(word, SharedLineBytes, block);
    TextBuffer buffer;
    buffer.Assign(line);
    const MemoStyle style(WrapFont());
    MemoAdvances advances(style.font);
    MemoLineWrap shared;
    shared.Extend({buffer, style, advances, width}, 0, line.size(), 0);
    const Rows alone = FreshRows(buffer, style, width);
    QVERIFY(alone.size() > 1000);
    QCOMPARE(shared.KnownRows(), qsizetype(alone.size()));
    QVERIFY(RowsOf(shared) == alone);
}

// One edit: at a share of the line, so many bytes removed, this put in.
struct Edit {
    double at;
    qsizetype removed;
    QByteArray inserted;
};
using Edits = std::vector<Edit>;

void MemoLineWrapTest::an_edit_keeps_the_rows_a_fresh_wrap_finds_data() {
    QTest::addColumn<Word>("word");
    QTest::addColumn<Edits>("edits");
    const Edits typed{{0, 0, "x"}};
    const Edits joined{{0.5, 1, {}}};
    const Edits replaced{{0.3, 40, "jiné slovo "}};
    // The second comes before the rows after the first were found again.
    const Edits twice{{0.6, 0, "ab "}, {0.2, 3, "\xe5\xad\x97"}};
    const Edits nearEnd{{0.99, 0, " "}};
    const std::pair<const char*, Word> lines[] = {{"words", CzechWords},
                                                  {"CJK", CjkClauses},
                                                  {"Arabic", ArabicWords},
                                                  {"numbers", NumbersAndSigns}};
    for (const auto& [name, word] : lines) {
        for (const auto& [what, edits] : {std::pair{"typed at the start", typed},
                                          {"a space taken out", joined},
                                          {"a word put over others", replaced},
                                          {"two edits", twice},
                                          {"near the end", nearEnd}})
            QTest::addRow("%s, %s", name, what) << word << edits;
    }
}

void MemoLineWrapTest::an_edit_keeps_the_rows_a_fresh_wrap_finds() {
#if defined(__SANITIZE_THREAD__)
    QSKIP("edits are followed on one thread: nothing for ThreadSanitizer to check");
#endif
    QFETCH(Word, word);
    QFETCH(Edits, edits);
    constexpr qreal Width = 420;
    QByteArray line = Line(word, EditedLineBytes, EditedLineBytes);
    TextBuffer buffer;
    buffer.Assign(line);
    const MemoStyle style(WrapFont());
    MemoAdvances advances(style.font);
    MemoLineWrap wrap;
    const MemoLineWrap::Context context{buffer, style, advances, Width};
    wrap.Extend(context, 0, line.size(), 0);
    for (const Edit& edit : edits) {
        const qsizetype pos = CharacterStart(line, qsizetype(edit.at * double(line.size())));
        const qsizetype removed = CharacterStart(line, pos + edit.removed) - pos;
        buffer.Replace(pos, removed, edit.inserted);
        line.replace(pos, removed, edit.inserted);
        wrap.Edited(pos, removed, edit.inserted.size());
        // Only the rows up to the edit are asked for between edits.
        wrap.Extend(context, 0, pos, 0);
    }
    wrap.Extend(context, 0, line.size(), 0);
    QVERIFY(wrap.Complete());
    QVERIFY(RowsOf(wrap) == FreshRows(buffer, style, Width));
}

QTEST_MAIN(MemoLineWrapTest)
#include "test_memo_line_wrap.moc"
