/*
 * Checks that CR, LF and CR LF all come out as CR LF, and that break bytes inside double-byte
 * characters stay as they are. Each conversion takes two steps with the same lead bytes:
 * NormalizedLength counts the result, then NormalizeLineBreaks rewrites the text to that length.
 * Small tables give the exact bytes expected. Large generated texts are instead converted twice,
 * without lead bytes and with one that never occurs, and the two results must agree.
 */
#include "document/files/LineBreaks.h"

#include <QTest>
#include <clocale>

namespace {
// Takes the text by value, so the rewrite in place leaves the caller's bytes alone and one input
// can be converted twice.
QByteArray Normalized(QByteArray text, const LeadBytes& leads = {}) {
    NormalizeLineBreaks(text, NormalizedLength(text, leads), leads);
    return text;
}
} // namespace

class LineBreaksTest : public QObject {
    Q_OBJECT
private slots:
    void normalises_every_break_to_cr_lf_data();
    void normalises_every_break_to_cr_lf();
    void double_byte_characters_hide_break_bytes_data();
    void double_byte_characters_hide_break_bytes();
    void lead_bytes_follow_the_character_set();
    void long_mixed_text_matches_a_byte_walk();
    void huge_text_counted_in_parts_matches_a_byte_walk();
    void huge_text_rewritten_in_parts_matches_a_byte_walk_data();
    void huge_text_rewritten_in_parts_matches_a_byte_walk();
    void unchanged_text_keeps_its_buffer();
};

void LineBreaksTest::normalises_every_break_to_cr_lf_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const auto row = [](const char* name, QByteArray in, QByteArray out) {
        QTest::newRow(name) << in << out;
    };
    row("cr lf unchanged", "a\r\nb", "a\r\nb");
    row("lone cr", "a\rb", "a\r\nb");
    row("lone lf", "a\nb", "a\r\nb");
    row("lf cr is two breaks", "a\n\rb", "a\r\n\r\nb");
    row("cr cr lf", "a\r\r\nb", "a\r\n\r\nb");
    row("cr lf lf", "a\r\n\nb", "a\r\n\r\nb");
    row("cr at the end", "a\r", "a\r\n");
    row("lf at the start", "\na", "\r\na");
    // Read from the left this is CR LF, CR, CR LF, LF: four breaks, so four pairs come out.
    row("only breaks", "\r\n\r\r\n\n", "\r\n\r\n\r\n\r\n");
    // The sizes are given because a byte array made from a plain literal would end at the NUL.
    row("nul is an ordinary byte", QByteArray("a\0\nb", 4), QByteArray("a\0\r\nb", 5));
    row("empty", "", "");
    row("high bytes untouched", "\xff\xfe\r\x1a\xef\xbb\xbf", "\xff\xfe\r\n\x1a\xef\xbb\xbf");
}

void LineBreaksTest::normalises_every_break_to_cr_lf() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // The length is checked on its own first, as the rewrite is handed this number and does not
    // stand without it.
    QCOMPARE(NormalizedLength(input, {}), output.size());
    QCOMPARE(Normalized(input), output);
}

void LineBreaksTest::double_byte_characters_hide_break_bytes_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    // The first LF is the second half of the character begun by 0x81 and stays; only the LF after
    // the a grows, so 4 bytes become 5.
    QTest::newRow("lf behind a lead byte") << QByteArray("\x81\na\n") << QByteArray("\x81\na\r\n");
    QTest::newRow("cr behind a lead byte") << QByteArray("\x81\r\r") << QByteArray("\x81\r\r\n");
    // The second 0x81 is used up as a trail byte, so it cannot hide the LF that follows.
    QTest::newRow("lead byte takes a lead byte")
        << QByteArray("\x81\x81\n") << QByteArray("\x81\x81\r\n");
    // A lead byte with nothing after it must be kept, without a look past the end.
    QTest::newRow("lead byte last") << QByteArray("a\x81") << QByteArray("a\x81");
    QTest::newRow("lead byte before nul")
        << QByteArray("\x81\0\n", 3) << QByteArray("\x81\0\r\n", 4);
    QTest::newRow("trail byte is no lead")
        << QByteArray("\x81\x40\n") << QByteArray("\x81\x40\r\n");
    // The CR is complete before the lead byte starts, so it grows, while the LF belongs to the
    // character.
    QTest::newRow("break then lead byte") << QByteArray("\r\x81\n") << QByteArray("\r\n\x81\n");
}

void LineBreaksTest::double_byte_characters_hide_break_bytes() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    const LeadBytes gbk = LeadBytesOfCodeset("GBK");
    QCOMPARE(NormalizedLength(input, gbk), output.size());
    QCOMPARE(Normalized(input, gbk), output);
}

void LineBreaksTest::lead_bytes_follow_the_character_set() {
    QVERIFY(LeadBytesOfCodeset("UTF-8").none());
    QVERIFY(LeadBytesOfCodeset("ISO-8859-2").none());
    // EUC-JP has characters of several bytes too, yet no lead bytes are expected for it.
    QVERIFY(LeadBytesOfCodeset("EUC-JP").none());
    // The lower-case name must be recognised as well; 0x81 to 0xFE makes 126 lead bytes.
    QCOMPARE(LeadBytesOfCodeset("gbk").count(), size_t(0xFE - 0x81 + 1));
    const LeadBytes sjis = LeadBytesOfCodeset("SHIFT_JIS");
    // Shift JIS has two ranges of lead bytes, 0x81 to 0x9F and 0xE0 to 0xFC, so both edges of each
    // are tested from inside and outside.
    QVERIFY(sjis[0x81] && sjis[0x9F] && sjis[0xE0] && sjis[0xFC]);
    QVERIFY(!sjis[0x80] && !sjis[0xA0] && !sjis[0xDF] && !sjis[0xFD]);
    const LeadBytes big5 = LeadBytesOfCodeset("BIG5");
    QVERIFY(big5[0x81] && big5[0xFE] && !big5[0x80] && !big5[0xFF]);
    const LeadBytes euckr = LeadBytesOfCodeset("EUC-KR");
    QVERIFY(euckr[0xA1] && euckr[0xFE] && !euckr[0xA0]);
    // The tests run in a UTF-8 locale.
    std::setlocale(LC_ALL, "");
    // This reads the locale of the process, so it holds only where the environment names a
    // character set without lead bytes.
    QVERIFY(LocaleLeadBytes().none());
}

// The fast search-based path and the byte walk must agree on every mix.
void LineBreaksTest::long_mixed_text_matches_a_byte_walk() {
    QByteArray text;
    const char pieces[][4] = {"ab", "\r", "\n", "\r\n", "\n\r", "\x81", "x\0"};
    for (int i = 0; i < 5000; ++i)
        text += pieces[(i * 7 + i / 3) % 7];
    // No piece contains 0xFF, so this set changes nothing in the result, but as it is not empty it
    // selects the byte walk.
    LeadBytes onlyUnusedLead;
    onlyUnusedLead.set(0xFF);
    QCOMPARE(Normalized(text), Normalized(text, onlyUnusedLead));
    // Agreement alone would miss a mistake that both ways share. In normalised text no two LFs or
    // two CRs can touch.
    QVERIFY(!Normalized(text).contains("\n\n"));
    QVERIFY(!Normalized(text).contains("\r\r"));
}

// Counted on several threads, a pair cut by the edge between two parts must
// count once; ending a byte shorter moves every edge.
void LineBreaksTest::huge_text_counted_in_parts_matches_a_byte_walk() {
    QByteArray unit;
    const char pieces[][3] = {"a", "\r", "\n", "\r\n", "\n\r", "bc"};
    for (int i = 0; i < 997; ++i)
        unit += pieces[(i * 5 + i / 7) % 6];
    const QByteArray text = unit.repeated(24 * 1024 * 1024 / unit.size());
    LeadBytes onlyUnusedLead;
    onlyUnusedLead.set(0xFF);
    for (qsizetype cut = 0; cut < 4; ++cut) {
        // A view leaves off the last bytes without copying the 24 MiB.
        const QByteArrayView part = QByteArrayView(text).chopped(cut);
        QCOMPARE(NormalizedLength(part, {}), NormalizedLength(part, onlyUnusedLead));
    }
}

void LineBreaksTest::huge_text_rewritten_in_parts_matches_a_byte_walk_data() {
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<qsizetype>("cut");
    // The strongest growth: every byte is a break, so 6 MiB become 12 MiB.
    QTest::newRow("bare LF lines") << QByteArray("\n") << qsizetype(0);
    QTest::newRow("lines of one to three characters") << QByteArray("a\nbc\ndef\n") << qsizetype(1);
    // The unit ends in CR LF LF, so cutting 2 bytes leaves a lone CR as the very last byte, which
    // still has to grow.
    QTest::newRow("CR LF lines with a lone LF now and then")
        << QByteArray("abc\r\n").repeated(40) + "\n"
        << qsizetype(2);
    // 1 MiB + 1 is odd: a CR LF pair falls across every other part edge.
    QTest::newRow("pairs across part edges") << QByteArray("\r\n\r") << qsizetype(0);
    QTest::newRow("a mix") << QByteArray("a\r\n\n\rbc\r\r\nd\n\n") << qsizetype(3);
    // A unit is 3001 bytes and 2096 of them fit. After the cut and the refill the last break has
    // 6002 bytes behind it, which move without changing.
    QTest::newRow("long lines, the last break early") << QByteArray(3000, 'x') + "\n"
                                                      << qsizetype(5000);
}

// Rewritten in place a part at a time on several threads, the text comes
// out as the forward byte walk writes it.
void LineBreaksTest::huge_text_rewritten_in_parts_matches_a_byte_walk() {
    QFETCH(QByteArray, unit);
    QFETCH(qsizetype, cut);
    QByteArray text = unit.repeated(6 * 1024 * 1024 / unit.size());
    text.chop(cut);
    // Only the long-line row gets here: what was chopped is put back as bytes without breaks, so
    // the size stays the same.
    if (cut >= 5000)
        text += QByteArray(cut, 'y');
    LeadBytes onlyUnusedLead;
    onlyUnusedLead.set(0xFF);
    QCOMPARE(Normalized(text), Normalized(text, onlyUnusedLead));
}

void LineBreaksTest::unchanged_text_keeps_its_buffer() {
    QByteArray text("a\r\nb\r\n");
    const char* held = text.constData();
    NormalizeLineBreaks(text, NormalizedLength(text, {}), {});
    QCOMPARE(text.constData(), held);
}

QTEST_APPLESS_MAIN(LineBreaksTest)
#include "test_line_breaks.moc"
