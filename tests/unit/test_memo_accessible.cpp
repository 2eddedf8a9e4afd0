#include "test_memo_fixture.h"

#include <QAccessible>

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

private:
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
    QCOMPARE(text->cursorPosition(), 5);
    QCOMPARE(accessible->text(QAccessible::Value), text->text(0, 6));
}

void MemoAccessibleTest::caret_and_selection_set_from_outside() {
    Load(*memo_, "|ab\r\ncd");
    QAccessibleTextInterface* text = Text();
    QVERIFY(text);
    text->setCursorPosition(4);
    QCOMPARE(Show(*memo_), QByteArray("ab\r\nc|d"));
    text->setSelection(0, 1, 3);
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
    Press(*memo_, "Ctrl+Home");
    QTest::keyClicks(memo_.get(), "12");
    Press(*memo_, "Ctrl+End");
    QCOMPARE(text->cursorPosition(), 8);
    QCOMPARE(text->text(0, 3), QStringLiteral("12a"));
}

QTEST_MAIN(MemoAccessibleTest)
#include "test_memo_accessible.moc"
