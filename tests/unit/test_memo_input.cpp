/*
 * Drives a shown text area with synthetic mouse, key and input method events and compares its
 * state in the fixture's '|' and '^' notation. A fresh text area is made before each test and
 * destroyed after it, so tests share no text, selection or undo. Mouse tests aim at rows through
 * RowPoint, input method tests read the widget's answers through Query, and menu tests go through
 * OpenMenu, which has to read the popup while the key press that opened it is still running.
 */
#include "test_memo_fixture.h"

#include "document/text/TextBuffer.h"

#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTimer>
#include <QTranslator>

using namespace memo_test;

// The mouse and input methods.
class MemoInputTest : public QObject {
    Q_OBJECT
private slots:
    void init() { memo_ = ShownMemo(); }
    void cleanup() { memo_.reset(); }

    void click_places_the_caret_and_shift_click_extends();
    void double_click_selects_a_word_and_triple_click_a_line();
    void drag_past_the_bottom_scrolls_and_selects();
    void input_method_shows_preedit_then_commits();
    void input_method_replaces_surrounding_text();
    void context_menu_opens_from_the_keyboard_at_the_caret_data();
    void context_menu_opens_from_the_keyboard_at_the_caret();
    void context_menu_reads_as_qt_translates_it();

private:
    // What the edit menu that keys open shows; it is closed again.
    struct ShownMenu {
        bool shown = false;
        // Separators count as entries, with an empty text and an empty shortcut, so texts and keys
        // share their indexes.
        QStringList texts;
        QList<QKeySequence> keys;
        QPoint at;
    };
    ShownMenu OpenMenu(const QString& keys);

    // Asks as an input method would: sendEvent returns once the widget has handled the event, so
    // the answer can be read from it at once.
    QVariant Query(Qt::InputMethodQuery query) const {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(memo_.get(), &event);
        return event.value(query);
    }
    // Viewport coordinates of the middle of a row, counted from the top visible one. With rows 20
    // pixels high, row 2 gives y = 1 + 40 + 10 = 51.
    QPoint RowPoint(int row, int x = 3) const {
        return {x, 1 + row * memo_->RowHeight() + memo_->RowHeight() / 2};
    }
    std::unique_ptr<TMemo> memo_;
};

void MemoInputTest::click_places_the_caret_and_shift_click_extends() {
    Load(*memo_, "|first\r\nsecond\r\nthird");
    QWidget* viewport = memo_->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(1, 1));
    QCOMPARE(Show(*memo_), QByteArray("first\r\n|second\r\nthird"));
    // x = 300 lies beyond the end of "third", so the caret goes to the line's end, while Shift
    // keeps the anchor where the first click put the caret.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, RowPoint(2, 300));
    QCOMPARE(Show(*memo_), QByteArray("first\r\n^second\r\nthird|"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(0, 300));
    QCOMPARE(Show(*memo_), QByteArray("first|\r\nsecond\r\nthird"));
    // Row 10 is below the last line; such a click lands in the last line.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(10, 300));
    QCOMPARE(Show(*memo_), QByteArray("first\r\nsecond\r\nthird|"));
}

void MemoInputTest::double_click_selects_a_word_and_triple_click_a_line() {
    Load(*memo_, "|one two three\r\nnext");
    QWidget* viewport = memo_->viewport();
    // The width of "one t" plus two pixels falls inside "two", away from the word's edges.
    const QPoint two = RowPoint(0, memo_->fontMetrics().horizontalAdvance("one t") + 2);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, two);
    QCOMPARE(Show(*memo_), QByteArray("one ^two| three\r\nnext"));
    // Following the double click at the same point, this click counts as the third. The line is
    // taken with its CR LF, so the caret ends before "next".
    QTest::mouseClick(viewport, Qt::LeftButton, {}, two);
    QCOMPARE(Show(*memo_), QByteArray("^one two three\r\n|next"));
}

void MemoInputTest::drag_past_the_bottom_scrolls_and_selects() {
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "row " + QByteArray::number(i) + "\r\n";
    memo_->SetText(text);
    QWidget* viewport = memo_->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, RowPoint(0, 1));
    // Built by hand to put the pointer 30 pixels below the viewport with the left button held: a
    // move has no button of its own, so the held one is given in the buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, viewport->height() + 30),
                     viewport->mapToGlobal(QPointF(20, viewport->height() + 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Runs the event loop until the view has scrolled, without a second move event.
    QTRY_VERIFY(memo_->verticalScrollBar()->value() > 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 2));
    const MemoSelection selection = memo_->Selection();
    QCOMPARE(selection.anchor, 0);
    // The caret must be past the lines that fitted at first: a height of 300 with rows of 20 asks
    // for a line above 15.
    QVERIFY(memo_->Buffer().LineOf(selection.caret) > viewport->height() / memo_->RowHeight());
    QVERIFY(!memo_->CaretRect().isNull());
}

void MemoInputTest::input_method_shows_preedit_then_commits() {
    Load(*memo_, "a|b");
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    // The underline covers both preedit characters; the cursor stands after them, and its length
    // of 1 makes it visible.
    QInputMethodEvent compose(
        QStringLiteral("ka"),
        {{QInputMethodEvent::TextFormat, 0, 2, underline}, {QInputMethodEvent::Cursor, 2, 1, {}}});
    QApplication::sendEvent(memo_.get(), &compose);
    // The preedit is only displayed: the buffer, the surrounding text and the cursor position must
    // all stay as if nothing had been typed.
    QCOMPARE(Show(*memo_), QByteArray("a|b"));
    QCOMPARE(Query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    QCOMPARE(Query(Qt::ImCursorPosition).toInt(), 1);
    QVERIFY(Query(Qt::ImCursorRectangle).toRectF().isValid());

    // This event's own preedit is empty, so it ends the composition as it commits. The three UTF-8
    // bytes go in as one step, which a single undo takes back.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("か"));
    QApplication::sendEvent(memo_.get(), &commit);
    QCOMPARE(Show(*memo_), QByteArray("a\xe3\x81\x8b|b"));
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(Show(*memo_), QByteArray("a|b"));
}

void MemoInputTest::input_method_replaces_surrounding_text() {
    Load(*memo_, "x\xc5\xbe|y");
    QInputMethodEvent replace;
    // The offset and length count UTF-16 units, not bytes: one unit before the caret is the whole
    // two-byte character, and "x" stays.
    replace.setCommitString(QStringLiteral("Z"), -1, 1);
    QApplication::sendEvent(memo_.get(), &replace);
    QCOMPARE(Show(*memo_), QByteArray("xZ|y"));
}

MemoInputTest::ShownMenu MemoInputTest::OpenMenu(const QString& keys) {
    ShownMenu menu;
    // The menu runs its own event loop inside the key press.
    QTimer look;
    // Fires whenever the event loop is idle, and goes on until the popup is visible.
    look.setInterval(0);
    connect(&look, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup || !popup->isVisible())
            return;
        look.stop();
        menu.shown = true;
        menu.at = popup->pos();
        // Everything is read before the popup is closed, as it need not outlive that.
        for (const QAction* action : popup->actions()) {
            menu.texts << action->text();
            menu.keys << action->shortcut();
        }
        // Ends the menu's event loop without choosing an action, which lets Press below return.
        popup->close();
    });
    // Must start before the key press, which does not return while the menu is open. If no menu
    // opens, Press returns and shown stays false.
    look.start();
    Press(*memo_, keys);
    return menu;
}

void MemoInputTest::context_menu_opens_from_the_keyboard_at_the_caret_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("Shift+F10") << "Shift+F10";
    QTest::newRow("the Menu key") << "Menu";
}

// Under the caret, with the shortcuts apart from the names, as in Qt's own
// text fields.
void MemoInputTest::context_menu_opens_from_the_keyboard_at_the_caret() {
    QFETCH(QString, keys);
    Load(*memo_, "first\r\nsec|ond");
    // Taken before the menu opens, and in global coordinates, as a popup's position is.
    const QPoint caret = memo_->viewport()->mapToGlobal(memo_->CaretRect().bottomLeft());
    const ShownMenu menu = OpenMenu(keys);
    QVERIFY(menu.shown);
    QCOMPARE(menu.at, caret);
    const QStringList texts{"&Undo",  "&Redo",  "", "Cu&t",      "&Copy",
                            "&Paste", "Delete", "", "Select All"};
    QCOMPARE(menu.texts, texts);
    const QList<QKeySequence> shortcuts{QKeySequence(Qt::CTRL | Qt::Key_Z),
                                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                        QKeySequence(),
                                        QKeySequence(Qt::CTRL | Qt::Key_X),
                                        QKeySequence(Qt::CTRL | Qt::Key_C),
                                        QKeySequence(Qt::CTRL | Qt::Key_V),
                                        QKeySequence(Qt::Key_Delete),
                                        QKeySequence(),
                                        QKeySequence(Qt::CTRL | Qt::Key_A)};
    QCOMPARE(menu.keys, shortcuts);
    // Opening and closing the menu must leave the text and the caret alone.
    QCOMPARE(Show(*memo_), QByteArray("first\r\nsec|ond"));
}

void MemoInputTest::context_menu_reads_as_qt_translates_it() {
    QTranslator czech;
    if (!czech.load(QLocale(QLocale::Czech), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's Czech translation is not installed (qt6-translations-l10n)");
    // The text area already exists here, so its menu names must be looked up when the menu opens,
    // not when the widget is made.
    QCoreApplication::installTranslator(&czech);
    const ShownMenu menu = OpenMenu(QStringLiteral("Shift+F10"));
    // Removed before the comparison, because a failing QCOMPARE leaves the function at once.
    QCoreApplication::removeTranslator(&czech);
    const QStringList texts{"&Zpět",   "&Znovu", "", "Vyj&mout",  "&Kopírovat",
                            "&Vložit", "Smazat", "", "Vybrat vše"};
    QCOMPARE(menu.texts, texts);
}

QTEST_MAIN(MemoInputTest)
#include "test_memo_input.moc"
