/*
 * Drives the text area through Qt's accessibility interface, as a screen reader would, and
 * compares what it says with the text, caret and glyphs. Outside, offsets count UTF-16 units with
 * CR LF as one line feed, while the text itself is held in bytes, so most checks are about going
 * from one to the other. Each test loads a text in which | marks the caret, and reads the result
 * back in the same notation. The last test leaves the widget out and checks MemoOffsets directly
 * on a TextBuffer.
 */
#include "test_memo_fixture.h"

#include "document/text/MemoOffsets.h"
#include "document/text/TextBuffer.h"

#include <QAccessible>
#include <limits>

using namespace memo_test;

// Assistive technology reads the text, caret and selection in characters.
class MemoAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void init() { memo_ = ShownMemo(); }
    void cleanup() { memo_.reset(); }

    void text_and_offsets_count_characters();
    void caret_and_selection_set_from_outside();
    void offsets_follow_edits();
    void character_boxes_are_the_glyphs();
    void text_around_an_offset_is_read_as_from_the_whole_text();
    void offsets_stop_at_the_limit_data();
    void offsets_stop_at_the_limit();

private:
    // Asks for the interface anew on each call. It belongs to Qt and to the widget, so the caller
    // must not delete it or use it after cleanup().
    QAccessibleTextInterface* Text() const {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo_.get());
        return accessible ? accessible->textInterface() : nullptr;
    }
    std::unique_ptr<TMemo> memo_;
};

void MemoAccessibleTest::text_and_offsets_count_characters() {
    Load(*memo_, "\xc5\xbe\xf0\x9f\x98\x80\r\n\xff|x");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo_.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    // ž, a surrogate pair, one line feed, a replacement character, x.
    QCOMPARE(text->characterCount(), 6);
    QCOMPARE(text->text(0, 6), QString::fromUtf8("\xc5\xbe\xf0\x9f\x98\x80\n\xef\xbf\xbdx"));
    QCOMPARE(text->text(3, 4), QStringLiteral("\n"));
    // The caret stands before the x: 9 bytes into the text, but only 5 characters, as ž counts 1,
    // the pair 2, the break 1 and the undecodable byte 1.
    QCOMPARE(text->cursorPosition(), 5);
    QCOMPARE(accessible->text(QAccessible::Value), text->text(0, 6));
}

void MemoAccessibleTest::caret_and_selection_set_from_outside() {
    Load(*memo_, "|ab\r\ncd");
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    // The line break is offset 2, so c is 3 and offset 4 is the place before d.
    text->setCursorPosition(4);
    QCOMPARE(Show(*memo_), QByteArray("ab\r\nc|d"));
    text->setSelection(0, 1, 3);
    // The ^ marks where the selection starts and | the caret at its end. Offsets 1 to 3 hold b and
    // the line break, so both bytes of the CR LF are selected.
    QCOMPARE(Show(*memo_), QByteArray("a^b\r\n|cd"));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(1, 3));
    QCOMPARE(text->selectionCount(), 1);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
}

void MemoAccessibleTest::offsets_follow_edits() {
    Load(*memo_, "abc|def");
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    QCOMPARE(text->cursorPosition(), 3);
    // The interface has already answered once, so a count it kept from then would now be wrong.
    // Two characters typed at the start move the end from 6 to 8.
    Press(*memo_, "Ctrl+Home");
    QTest::keyClicks(memo_.get(), "12");
    Press(*memo_, "Ctrl+End");
    QCOMPARE(text->cursorPosition(), 8);
    QCOMPARE(text->text(0, 3), QStringLiteral("12a"));
}

// A screen reader's pointer, or a magnifier, follows the glyphs themselves.
void MemoAccessibleTest::character_boxes_are_the_glyphs() {
    Load(*memo_, "|iW\xc5\xbe.m\r\nWi");
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    const QFontMetricsF metrics(memo_->font());
    const QString characters = QString::fromUtf8("iW\xc5\xbe.m\nWi");
    // Null until the first box is stored, which lets the first row pass without a row above it.
    QRect before;
    for (int offset = 0; offset < characters.size(); ++offset) {
        const QRect box = text->characterRect(offset);
        QVERIFY(!box.isNull());
        const bool lineBreak = characters[offset] == u'\n';
        const bool rowStart = offset == 0 || characters[offset - 1] == u'\n';
        // Boxes are whole pixels while advances are fractions, so up to 1.5 pixels of rounding is
        // allowed. A line break has no glyph to compare with.
        if (!lineBreak)
            QVERIFY2(std::abs(box.width() - metrics.horizontalAdvance(characters[offset])) <= 1.5,
                     qPrintable(
                         QStringLiteral("offset %1: %2 pixels wide").arg(offset).arg(box.width())));
        if (rowStart) {
            QVERIFY(before.isNull() || box.top() >= before.bottom());
        } else {
            QCOMPARE(box.top(), before.top());
            // QRect::right() is the last pixel inside the box, so the next box should begin one
            // further, give or take a pixel of rounding.
            QVERIFY(std::abs(box.left() - (before.right() + 1)) <= 1);
        }
        if (!lineBreak) {
            // Just inside both edges and in the middle, a point must lead back to the same
            // character; this checks the two directions against each other.
            for (const int x : {box.left() + 1, box.center().x(), box.right() - 1})
                QCOMPARE(text->offsetAtPoint(QPoint(x, box.center().y())), offset);
        }
        before = box;
    }
    // Right of a row's last glyph is its line break.
    const QRect last = text->characterRect(4);
    // Offset 4 is the m that ends the first row and 5 its line break. The point lies four widths
    // of the m to the right, well past the text.
    QCOMPARE(text->offsetAtPoint(last.center() + QPoint(last.width() * 4, 0)), 5);
}

// Screen readers ask for the line, word or character at the caret on every
// move; the lines around it give the same answers as the whole text.
void MemoAccessibleTest::text_around_an_offset_is_read_as_from_the_whole_text() {
    Load(*memo_, "First line. Two sentences!\r\n\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd "
                 "k\xc5\xaf\xc5\x88\r\n\r\n  spaced   words\r\nl|ast");
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    const QAccessible::TextBoundaryType boundaries[] = {
        QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary};
    for (const QAccessible::TextBoundaryType boundary : boundaries) {
        // Offsets outside the text give an empty string and -1 for both ends, overwriting the
        // zeros set here.
        for (const int outside : {-2, -1, text->characterCount() + 1}) {
            int start = 0, end = 0;
            QCOMPARE(text->textAtOffset(outside, boundary, &start, &end), QString());
            QCOMPARE(std::pair(start, end), std::pair(-1, -1));
        }
        for (int offset = 0; offset <= text->characterCount(); ++offset) {
            int start = 0, end = 0, wholeStart = 0, wholeEnd = 0;
            // Compares text and range of one reading. The calls in its arguments have run before
            // the body does, so the four numbers captured by reference are already filled in.
            const auto same = [&](const QString& found, const QString& whole, const char* read) {
                QVERIFY2(found == whole && start == wholeStart && end == wholeEnd,
                         qPrintable(QStringLiteral("%1 at %2, boundary %3: %4 [%5, %6), whole "
                                                   "text %7 [%8, %9)")
                                        .arg(QLatin1String(read))
                                        .arg(offset)
                                        .arg(int(boundary))
                                        .arg(found)
                                        .arg(start)
                                        .arg(end)
                                        .arg(whole)
                                        .arg(wholeStart)
                                        .arg(wholeEnd)));
            };
            // Naming the base class skips the override and runs Qt's own version, which works on
            // the whole text and so serves as the reference.
            same(text->textBeforeOffset(offset, boundary, &start, &end),
                 text->QAccessibleTextInterface::textBeforeOffset(offset, boundary, &wholeStart,
                                                                  &wholeEnd),
                 "before");
            // At the end of the text the override is meant to differ from Qt's version, except for
            // single characters. Those cases have their own check after the loop.
            const bool atEnd = offset == text->characterCount();
            if (!atEnd || boundary == QAccessible::CharBoundary)
                same(text->textAtOffset(offset, boundary, &start, &end),
                     text->QAccessibleTextInterface::textAtOffset(offset, boundary, &wholeStart,
                                                                  &wholeEnd),
                     "at");
            same(text->textAfterOffset(offset, boundary, &start, &end),
                 text->QAccessibleTextInterface::textAfterOffset(offset, boundary, &wholeStart,
                                                                 &wholeEnd),
                 "after");
            // A failed check inside the lambda returns only from the lambda, so the test has to be
            // stopped here.
            if (QTest::currentTestFailed())
                return;
        }
    }
    // After the last word the caret is on it, and on the last line.
    const int count = text->characterCount();
    for (const auto boundary : {QAccessible::WordBoundary, QAccessible::LineBoundary}) {
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(count, boundary, &start, &end), QStringLiteral("last"));
        QCOMPARE(std::pair(start, end), std::pair(count - 4, count));
    }
    // An empty text has only offset 0, and every kind of reading there must give an empty string.
    Load(*memo_, "|");
    for (const QAccessible::TextBoundaryType boundary : boundaries) {
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(0, boundary, &start, &end), QString());
        QCOMPARE(text->textBeforeOffset(0, boundary, &start, &end), QString());
        QCOMPARE(text->textAfterOffset(0, boundary, &start, &end), QString());
    }
}

// Offsets are ints; a text of more characters than an int counts is read up
// to the limit, which a small one stands in for here.
void MemoAccessibleTest::offsets_stop_at_the_limit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    // The offset of each position, 0 to the text's size.
    QTest::addColumn<QList<int>>("offsets");
    // The position of each offset from 0 on; the last stands for any beyond.
    QTest::addColumn<QList<int>>("positions");

    // Three characters are readable, so positions 3 to 6 all give offset 3, and offset 3 or more
    // leads to position 3.
    QTest::newRow("ASCII") << QByteArray("abcdef") << 3 << QList<int>{0, 1, 2, 3, 3, 3, 3}
                           << QList<int>{0, 1, 2, 3, 3};
    // Position 2, between CR and LF, gives offset 1 just as the CR does. Offset 2 is then byte 3,
    // the b, and the limit of 3 is reached at byte 4.
    QTest::newRow("CR LF is one character")
        << QByteArray("a\r\nb\r\nc") << 3 << QList<int>{0, 1, 1, 2, 3, 3, 3, 3}
        << QList<int>{0, 1, 3, 4, 4};
    // The pair takes offsets 2 and 3 and bytes 2 to 5, so the limit falls inside it. Positions
    // within it stay at 2, the place after it would be 4 and is held at 3, and offset 3 leads past
    // the whole character to byte 6. The literal is split so that c and d are not read as hex
    // digits.
    QTest::newRow("surrogate pair across the limit")
        << QByteArray("ab\xf0\x9f\x98\x80"
                      "cd")
        << 3 << QList<int>{0, 1, 2, 2, 2, 2, 3, 3, 3} << QList<int>{0, 1, 2, 6, 6};
    QTest::newRow("the limit at the end")
        << QByteArray("ab\xff") << 3 << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3, 3};
    // With the largest limit nothing is cut off, and going past the end must not overflow.
    QTest::newRow("the int range") << QByteArray("x\xffy") << std::numeric_limits<int>::max()
                                   << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3, 3};
}

void MemoAccessibleTest::offsets_stop_at_the_limit() {
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QList<int>, offsets);
    QFETCH(QList<int>, positions);

    // Blocks of 2 bytes split CR LF pairs and characters between blocks, which a short text in
    // blocks of the usual size would not do.
    for (const qsizetype blockSize : {qsizetype(2), TextBuffer::BlockSize}) {
        TextBuffer buffer(blockSize);
        buffer.Assign(text);
        const MemoOffsets counted(buffer, limit);
        // Forwards and backwards, since counting goes on from the last place.
        for (const bool backwards : {false, true}) {
            for (int i = 0; i < offsets.size(); ++i) {
                const int pos = backwards ? int(offsets.size()) - 1 - i : i;
                QCOMPARE(counted.OffsetOf(pos), offsets[pos]);
            }
            for (int i = 0; i < positions.size(); ++i) {
                const int offset = backwards ? int(positions.size()) - 1 - i : i;
                QCOMPARE(counted.PosOf(offset), positions[offset]);
            }
        }
        // Values far outside are held to the nearest end: the last position or offset above, 0
        // below.
        QCOMPARE(counted.PosOf(std::numeric_limits<int>::max()), positions.back());
        QCOMPARE(counted.PosOf(-1), 0);
        QCOMPARE(counted.OffsetOf(std::numeric_limits<qsizetype>::max()), offsets.back());
    }
}

QTEST_MAIN(MemoAccessibleTest)
#include "test_memo_accessible.moc"
