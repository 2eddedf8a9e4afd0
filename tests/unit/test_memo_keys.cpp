/*
 * Sends key presses to a shown TMemo and compares its text, caret and selection anchor with what
 * is expected. A state is written as one byte string, with | at the caret and ^ at the anchor when
 * something is selected; Load puts such a string into the memo and Show writes the memo's state
 * back in the same form. The data-driven tests run one state through a key sequence, while the
 * others take one memo through several steps, so the order of their steps matters. Positions are
 * byte offsets into the text, so one character can move the caret by several.
 */
#include "memo_text.h"
#include "test_memo_fixture.h"

#include "document/text/MemoCapacity.h"
#include "document/text/TextBuffer.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>

using namespace memo_test;

namespace {
// A u8 literal has type char8_t in C++20, which QByteArray does not take, hence the cast. The
// length is found from the terminating null, so a text with a null inside would be cut there.
QByteArray Utf8(const char8_t* text) {
    return QByteArray(reinterpret_cast<const char*>(text));
}
} // namespace

// Qt Test runs init and cleanup around every test function and every data row, so undo history,
// selection and scroll position do not carry over from one case to the next.
class MemoKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init() { memo_ = ShownMemo(); }
    void cleanup() { memo_.reset(); }

    void keys_data();
    void keys();
    void backspace_per_script_data();
    void backspace_per_script();
    void typing_replaces_the_selection();
    void tab_types_nothing_and_keeps_focus_and_selection();
    void window_command_keys_do_nothing();
    void up_and_down_keep_the_column();
    void rows_of_a_wrapped_line();
    void page_keys_move_by_a_screen();
    // Has to supply the int column "spare" that caret_stays_visible fetches.
    void caret_stays_visible_data() { SpareRowPixels(); }
    void caret_stays_visible();
    void undo_groups_typing_into_words();
    void undo_groups_deletions_and_restores_the_selection();
    void moving_the_caret_ends_an_undo_group();
    void set_text_and_clear();
    void set_text_takes_the_buffer_without_copying();
    void bytes_that_do_not_decode_stay_untouched();

private:
    std::unique_ptr<TMemo> memo_;
};

// A row gives the state before, the keys in QKeySequence notation with commas between presses, and
// the state after. The marks | and ^ are not part of the text, so the sample texts must not
// contain them.
void MemoKeysTest::keys_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("right") << QByteArray("a|bc") << "Right" << QByteArray("ab|c");
    QTest::newRow("right over CR LF") << QByteArray("a|\r\nb") << "Right" << QByteArray("a\r\n|b");
    QTest::newRow("left over CR LF") << QByteArray("a\r\n|b") << "Left" << QByteArray("a|\r\nb");
    QTest::newRow("right over a combining mark")
        << QByteArray("|e\xcc\x81x") << "Right" << QByteArray("e\xcc\x81|x");
    QTest::newRow("right over a 4-byte character")
        << QByteArray("|\xf0\x9f\x98\x80!") << "Right" << QByteArray("\xf0\x9f\x98\x80|!");
    // 0xff cannot begin a UTF-8 sequence, so it counts as a step of its own and the caret goes
    // from 0 to 1, not over both bytes.
    QTest::newRow("right over a byte that does not decode")
        << QByteArray("|\xff\xfe") << "Right" << QByteArray("\xff|\xfe");
    QTest::newRow("right at the end") << QByteArray("ab|") << "Right" << QByteArray("ab|");
    QTest::newRow("left at the start") << QByteArray("|ab") << "Left" << QByteArray("|ab");
    QTest::newRow("shift right selects")
        << QByteArray("|ab") << "Shift+Right" << QByteArray("^a|b");
    // The caret passes the anchor: it goes from 3 to 1 while the anchor stays at 2, so the
    // selection turns from "c" into "b".
    QTest::newRow("shift left extends")
        << QByteArray("ab^c|") << "Shift+Left, Shift+Left" << QByteArray("a|b^c");
    // The caret goes to the start of the selection, from 3 to 1; a plain step left from the caret
    // would end at 2.
    QTest::newRow("left collapses a selection")
        << QByteArray("x^ab|c") << "Left" << QByteArray("x|abc");
    // The mirror case: the caret is at the selection's start, 1, and goes to its end, 3, not one
    // step on to 2.
    QTest::newRow("right collapses a selection")
        << QByteArray("x|ab^c") << "Right" << QByteArray("xab|c");
    QTest::newRow("ctrl right to the next word")
        << QByteArray("|foo bar") << "Ctrl+Right" << QByteArray("foo |bar");
    QTest::newRow("ctrl left to the word start")
        << QByteArray("foo ba|r") << "Ctrl+Left" << QByteArray("foo |bar");
    // The spaces and the word before them are crossed in one press, from 6 to 0.
    QTest::newRow("ctrl left over spaces")
        << QByteArray("foo   |bar") << "Ctrl+Left" << QByteArray("|foo   bar");
    QTest::newRow("ctrl shift right selects a word")
        << QByteArray("|foo bar") << "Ctrl+Shift+Right" << QByteArray("^foo |bar");
    // The line break is a stop of its own: the caret goes from 2 to 4 and does not run on over
    // "cd".
    QTest::newRow("ctrl right at a line end")
        << QByteArray("ab|\r\ncd") << "Ctrl+Right" << QByteArray("ab\r\n|cd");
    QTest::newRow("end") << QByteArray("a|bc\r\nd") << "End" << QByteArray("abc|\r\nd");
    QTest::newRow("home") << QByteArray("x\r\nab|c") << "Home" << QByteArray("x\r\n|abc");
    QTest::newRow("shift end") << QByteArray("a|bc\r\nd") << "Shift+End"
                               << QByteArray("a^bc|\r\nd");
    QTest::newRow("ctrl end") << QByteArray("|ab\r\ncd") << "Ctrl+End" << QByteArray("ab\r\ncd|");
    QTest::newRow("ctrl home") << QByteArray("ab\r\nc|d") << "Ctrl+Home" << QByteArray("|ab\r\ncd");
    QTest::newRow("ctrl shift home")
        << QByteArray("ab\r\nc|d") << "Ctrl+Shift+Home" << QByteArray("|ab\r\nc^d");
    QTest::newRow("up") << QByteArray("abc\r\nde|f") << "Up" << QByteArray("ab|c\r\ndef");
    // Column 2 does not exist in "d", so the caret stops at that line's end.
    QTest::newRow("down to a shorter line")
        << QByteArray("ab|c\r\nd") << "Down" << QByteArray("abc\r\nd|");
    // With no row above, Up goes to the start of the text, and Down on the last row to its end,
    // instead of staying put.
    QTest::newRow("up on the first row") << QByteArray("a|bc") << "Up" << QByteArray("|abc");
    QTest::newRow("down on the last row") << QByteArray("a|bc") << "Down" << QByteArray("abc|");
    QTest::newRow("shift down") << QByteArray("a|b\r\ncd") << "Shift+Down"
                                << QByteArray("a^b\r\nc|d");
    QTest::newRow("backspace") << QByteArray("ab|c") << "Backspace" << QByteArray("a|c");
    QTest::newRow("backspace joins lines")
        << QByteArray("ab\r\n|c") << "Backspace" << QByteArray("ab|c");
    // Here the letter and its mark go together, three bytes in one press. The scripts where only
    // the last character goes are in backspace_per_script_data.
    QTest::newRow("backspace a whole grapheme")
        << QByteArray("ae\xcc\x81|") << "Backspace" << QByteArray("a|");
    QTest::newRow("backspace at the start") << QByteArray("|a") << "Backspace" << QByteArray("|a");
    // Only the selection goes; the character before it would be lost too if the key also did its
    // usual step.
    QTest::newRow("backspace a selection")
        << QByteArray("^ab|c") << "Backspace" << QByteArray("|c");
    QTest::newRow("delete") << QByteArray("a|bc") << "Delete" << QByteArray("a|c");
    QTest::newRow("delete a CR LF") << QByteArray("a|\r\nb") << "Delete" << QByteArray("a|b");
    QTest::newRow("delete a byte that does not decode")
        << QByteArray("a|\xff\xfe") << "Delete" << QByteArray("a|\xfe");
    QTest::newRow("delete at the end") << QByteArray("a|") << "Delete" << QByteArray("a|");
    QTest::newRow("delete a selection") << QByteArray("a|bc^d") << "Delete" << QByteArray("a|d");
    QTest::newRow("ctrl backspace a word")
        << QByteArray("foo bar|") << "Ctrl+Backspace" << QByteArray("foo |");
    QTest::newRow("ctrl delete a word")
        << QByteArray("|foo bar") << "Ctrl+Delete" << QByteArray("|bar");
    // The break put in is CR LF even though the text has no line break to copy, so the caret moves
    // on by two bytes.
    QTest::newRow("enter splits a line")
        << QByteArray("ab|c") << "Return" << QByteArray("ab\r\n|c");
    // Qt has separate key codes for the main Return and the keypad's Enter, so both need a case.
    QTest::newRow("keypad enter replaces the selection")
        << QByteArray("a^b|c") << "Enter" << QByteArray("a\r\n|c");
    QTest::newRow("ctrl a selects all")
        << QByteArray("a|b\r\nc") << "Ctrl+A" << QByteArray("^ab\r\nc|");
    QTest::newRow("escape does nothing") << QByteArray("a^b|") << "Esc" << QByteArray("a^b|");
}

void MemoKeysTest::keys() {
    QFETCH(QByteArray, before);
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    Load(*memo_, before);
    Press(*memo_, keys);
    QCOMPARE(Show(*memo_), after);
}

// The caret must stand at the end of "before", right after the cluster under test: the last check
// in backspace_per_script expects nothing to be left behind the caret once that cluster is
// deleted.
void MemoKeysTest::backspace_per_script_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("backspace");
    QTest::addColumn<QByteArray>("left");
    // Where a script's clusters are typed as several characters, BackSpace
    // takes the last one; elsewhere the whole cluster.
    QTest::newRow("Devanagari: the vowel sign of a conjunct")
        << Utf8(u8"कक्षा|") << Utf8(u8"कक्ष|") << Utf8(u8"क|क्षा");
    // Starts from the result of the row before, as a second BackSpace would. The virama stays
    // behind, so the conjunct is taken apart one character at a time.
    QTest::newRow("Devanagari: then the consonant after the virama")
        << Utf8(u8"कक्ष|") << Utf8(u8"कक्|") << Utf8(u8"क|क्ष");
    QTest::newRow("Thai: the tone mark") << Utf8(u8"กำที่|") << Utf8(u8"กำที|") << Utf8(u8"กำ|ที่");
    QTest::newRow("Thai: then the vowel") << Utf8(u8"กำที|") << Utf8(u8"กำท|") << Utf8(u8"กำ|ที");
    QTest::newRow("Lao: the vowel sign") << Utf8(u8"ກີ|") << Utf8(u8"ກ|") << Utf8(u8"|ກີ");
    QTest::newRow("Khmer: the subscript consonant")
        << Utf8(u8"ក្ក|") << Utf8(u8"ក្|") << Utf8(u8"|ក្ក");
    QTest::newRow("Myanmar: the vowel sign") << Utf8(u8"ကိ|") << Utf8(u8"က|") << Utf8(u8"|ကိ");
    QTest::newRow("Tibetan: the vowel sign") << Utf8(u8"ཀི|") << Utf8(u8"ཀ|") << Utf8(u8"|ཀི");
    QTest::newRow("Arabic: the vowel mark") << Utf8(u8"سبِ|") << Utf8(u8"سب|") << Utf8(u8"س|بِ");
    QTest::newRow("Latin with a combining mark: the whole")
        << Utf8(u8"ae\u0301|") << Utf8(u8"a|") << Utf8(u8"a|e\u0301");
    QTest::newRow("Cyrillic with a combining mark: the whole")
        << Utf8(u8"и\u0306|") << Utf8(u8"|") << Utf8(u8"|и\u0306");
    QTest::newRow("Greek with combining marks: the whole")
        << Utf8(u8"α\u0313\u0301|") << Utf8(u8"|") << Utf8(u8"|α\u0313\u0301");
    // Three emoji of 4 bytes and two joiners of 3 go at once, 18 bytes in all.
    QTest::newRow("emoji ZWJ sequence: the whole")
        << Utf8(u8"x👨\u200d👩\u200d👧|") << Utf8(u8"x|") << Utf8(u8"x|👨\u200d👩\u200d👧");
    QTest::newRow("emoji with a skin tone: the whole")
        << Utf8(u8"👍🏽|") << Utf8(u8"|") << Utf8(u8"|👍🏽");
    // A flag is a pair of regional indicators, and four in a row must be paired from the start of
    // the run. One press takes the last pair, 8 of the 16 bytes, and leaves the first flag whole.
    QTest::newRow("flag: the whole") << Utf8(u8"🇨🇿🇸🇰|") << Utf8(u8"🇨🇿|") << Utf8(u8"🇨🇿|🇸🇰");
    QTest::newRow("CR LF: the whole") << Utf8(u8"a\r\n|") << Utf8(u8"a|") << Utf8(u8"a|\r\n");
}

// Left, Right and Delete still take the cluster whole.
void MemoKeysTest::backspace_per_script() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, backspace);
    QFETCH(QByteArray, left);
    Load(*memo_, before);
    Press(*memo_, "Backspace");
    QCOMPARE(Show(*memo_), backspace);
    // BackSpace has changed the text, so the caret keys need it loaded anew.
    Load(*memo_, before);
    Press(*memo_, "Left");
    QCOMPARE(Show(*memo_), left);
    // Right goes back over the cluster and Left returns before it, which shows that both cross it
    // in one step, before Delete removes it.
    Press(*memo_, "Right, Left, Delete");
    // What is left is the "left" state up to and including its caret mark: "a|" for a cluster
    // after "a". Searching for the byte | is sound because UTF-8 never uses an ASCII byte inside a
    // longer sequence.
    QCOMPARE(Show(*memo_), left.left(left.indexOf('|') + 1));
}

void MemoKeysTest::typing_replaces_the_selection() {
    Load(*memo_, "a^bc|d");
    // The "x" replaces the selected "bc", and the "y" must then go in after it without replacing
    // anything.
    QTest::keyClicks(memo_.get(), "xy");
    QCOMPARE(Show(*memo_), QByteArray("axy|d"));
    // keyClicks passes its characters through Latin-1, which has neither letter. The events are
    // built by hand with an unknown key, so the memo can learn the letter only from the event's
    // text.
    for (const QString& letter : {QStringLiteral("č"), QStringLiteral("ř")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        QApplication::sendEvent(memo_.get(), &press);
    }
    QCOMPARE(Show(*memo_), QByteArray("axy\xc4\x8d\xc5\x99|d"));
}

void MemoKeysTest::tab_types_nothing_and_keeps_focus_and_selection() {
    Load(*memo_, "a^b|c");
    // Shift+Tab can reach a widget as Tab with Shift or as Backtab, so both forms are pressed. Qt
    // would otherwise use these keys to move the focus.
    Press(*memo_, "Tab, Shift+Tab, Shift+Backtab");
    QCOMPARE(Show(*memo_), QByteArray("a^b|c"));
    QVERIFY(memo_->hasFocus());
}

void MemoKeysTest::window_command_keys_do_nothing() {
    Load(*memo_, "a^b|c");
    // Made after Load, so that it counts only the changes the keys cause.
    QSignalSpy changes(memo_.get(), &TMemo::Change);
    Press(*memo_, "Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Q");
    QCOMPARE(Show(*memo_), QByteArray("a^b|c"));
    QCOMPARE(changes.count(), 0);
}

void MemoKeysTest::up_and_down_keep_the_column() {
    Load(*memo_, "abcd|ef\r\nx\r\nabcdef");
    // The middle line has one column, so the caret shows at its end, but column 4 has to be
    // remembered for the next step. The outer lines hold the same letters, so column 4 is also at
    // the same x in both.
    Press(*memo_, "Down");
    QCOMPARE(Show(*memo_), QByteArray("abcdef\r\nx|\r\nabcdef"));
    Press(*memo_, "Down");
    QCOMPARE(Show(*memo_), QByteArray("abcdef\r\nx\r\nabcd|ef"));
    Press(*memo_, "Up, Up");
    QCOMPARE(Show(*memo_), QByteArray("abcd|ef\r\nx\r\nabcdef"));
}

// A line longer than the width is shown on several rows and stays one line.
void MemoKeysTest::rows_of_a_wrapped_line() {
    QByteArray line;
    // 40 words of 6 bytes with their space make 240 bytes.
    for (int i = 0; i < 40; ++i)
        line += "word" + QByteArray::number(i % 10) + ' ';
    memo_->SetText(line);
    QCOMPARE(memo_->Buffer().LineCount(), 1);
    Press(*memo_, "Down");
    const qsizetype secondRow = memo_->Selection().caret;
    QVERIFY(secondRow > 0 && secondRow < line.size());
    // The row breaks after a space, so the space stays on the row above and the next row starts
    // with a word.
    QCOMPARE(line[secondRow - 1], ' ');
    Press(*memo_, "End");
    const qsizetype rowEnd = memo_->Selection().caret;
    QVERIFY(rowEnd > secondRow && rowEnd < line.size());
    // End stops before the space at which the row breaks. One byte further is the start of the
    // next row, where Home would no longer lead back to secondRow.
    QCOMPARE(line[rowEnd], ' ');
    Press(*memo_, "Home");
    QCOMPARE(memo_->Selection().caret, secondRow);

    // Narrower: more rows, the text unchanged.
    memo_->resize(200, 300);
    Press(*memo_, "Ctrl+Home, Down");
    QVERIFY(memo_->Selection().caret < secondRow);
    QCOMPARE(WholeText(*memo_), line);
}

void MemoKeysTest::page_keys_move_by_a_screen() {
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    memo_->SetText(text);
    Press(*memo_, "PgDown");
    const qsizetype line = memo_->Buffer().LineOf(memo_->Selection().caret);
    // The lines are short enough for one row each, so a line number is also a row number. Only
    // whole rows count.
    const int rows = (memo_->viewport()->height() - 1) / memo_->RowHeight();
    QCOMPARE(line, qsizetype(rows - 1));
    QVERIFY(memo_->verticalScrollBar()->value() > 0);
    Press(*memo_, "Shift+PgUp");
    QCOMPARE(memo_->Selection().caret, 0);
    QCOMPARE(memo_->Selection().anchor, memo_->Buffer().LineStart(line));
    QCOMPARE(memo_->verticalScrollBar()->value(), 0);
}

// A row cut off at the bottom is no place for the caret: the view scrolls it
// in whole.
void MemoKeysTest::caret_stays_visible() {
    QFETCH(int, spare);
    QVERIFY(FitRows(*memo_, 15, spare));
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    memo_->SetText(text);
    QScrollBar* bar = memo_->verticalScrollBar();
    Press(*memo_, "Ctrl+End");
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    QVERIFY(!memo_->CaretRect().isNull());
    Press(*memo_, "Ctrl+Home");
    QCOMPARE(bar->value(), 0);
    // 30 steps are twice the 15 rows the view is fitted to, so the caret reaches the bottom edge
    // and the view has to scroll on the way.
    for (int i = 0; i < 30; ++i) {
        Press(*memo_, "Down");
        QVERIFY(!memo_->CaretRect().isNull());
        // The whole caret rectangle must be inside, so a row that shows only in part fails here.
        QVERIFY(memo_->viewport()->rect().contains(memo_->CaretRect()));
    }
}

void MemoKeysTest::undo_groups_typing_into_words() {
    // The space belongs to the word before it, so the text makes two undo steps, "hello " and
    // "world".
    QTest::keyClicks(memo_.get(), "hello world");
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("hello |"));
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("|"));
    // Nothing is left to undo: the press must do nothing, and must not spoil the two redo steps
    // that follow.
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("|"));
    Press(*memo_, "Ctrl+Y");
    QCOMPARE(Show(*memo_), QByteArray("hello |"));
    Press(*memo_, "Ctrl+Shift+Z");
    QCOMPARE(Show(*memo_), QByteArray("hello world|"));
}

void MemoKeysTest::undo_groups_deletions_and_restores_the_selection() {
    Load(*memo_, "abcdef|");
    Press(*memo_, "Backspace, Backspace, Backspace");
    QCOMPARE(Show(*memo_), QByteArray("abc|"));
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("abcdef|"));

    Load(*memo_, "a^bcd|e");
    QTest::keyClicks(memo_.get(), "xy");
    // Replacing "bcd" and typing both letters is one step, and undoing it brings back the anchor
    // at 1 and the caret at 4 along with the text.
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("a^bcd|e"));
}

void MemoKeysTest::moving_the_caret_ends_an_undo_group() {
    QTest::keyClicks(memo_.get(), "ab");
    Press(*memo_, "Left");
    QTest::keyClicks(memo_.get(), "c");
    // Only the "c" goes. Had Left not ended the group, "ab" would go with it.
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("a|b"));
}

void MemoKeysTest::set_text_and_clear() {
    QTest::keyClicks(memo_.get(), "typed");
    QVERIFY(memo_->CanUndo());
    // The size is given because the null would otherwise end the array: 3 + 2 + 4 + 1 + 5 = 15
    // bytes. The memo keeps the 9 before the null.
    QVERIFY(memo_->SetText(QByteArray("new\r\ntext\0after", 15)));
    QCOMPARE(Show(*memo_), QByteArray("|new\r\ntext"));
    QVERIFY(!memo_->CanUndo());
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("|new\r\ntext"));

    Load(*memo_, "so^me| text");
    QTest::keyClicks(memo_.get(), "x");
    QSignalSpy changes(memo_.get(), &TMemo::Change);
    memo_->Clear();
    // Clear must announce itself once, and like SetText it leaves nothing to undo.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(Show(*memo_), QByteArray("|"));
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("|"));
    QVERIFY(!memo_->CanUndo());
}

void MemoKeysTest::set_text_takes_the_buffer_without_copying() {
    QByteArray text(1 << 20, 'x');
    // Taken before the move. If the buffer's first piece still has this address, the megabyte was
    // handed over and not copied.
    const char* bytes = text.constData();
    QVERIFY(memo_->SetText(std::move(text)));
    QCOMPARE(memo_->Buffer().Pieces().front().data(), bytes);
    QCOMPARE(memo_->verticalScrollBar()->value(), 0);
}

void MemoKeysTest::bytes_that_do_not_decode_stay_untouched() {
    // A lone continuation byte, a byte UTF-8 never uses, a lead byte followed by "(", an encoded
    // surrogate, two control characters, then a lone CR, a CR LF and a lone LF.
    const QByteArray invalid("\x80\xff\xc3(\xed\xa0\x80\x01\x7f\r\r\n\n", 13);
    memo_->SetText(invalid);
    Press(*memo_, "Ctrl+End");
    QTest::keyClicks(memo_.get(), "z");
    QCOMPARE(WholeText(*memo_), invalid + "z");
    memo_->update();
    QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
    Press(*memo_, "Ctrl+Home");
    // One step for each of the first four bytes: 0xc3 must not take the "(" along as if it were
    // its continuation.
    for (int i = 0; i < 4; ++i)
        Press(*memo_, "Right");
    QCOMPARE(memo_->Selection().caret, 4);
}

QTEST_MAIN(MemoKeysTest)
#include "test_memo_keys.moc"
