#include "memo_text.h"
#include "test_memo_fixture.h"

#include "document/text/TextBuffer.h"

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>

using namespace memo_test;

class MemoClipboardTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { memo_.reset(); }

    void copy_and_cut_without_selection_change_nothing();
    void copy_puts_the_selection_as_text();
    void cut_removes_the_selection_and_undoes();
    void paste_data();
    void paste();
    void paste_without_text_changes_nothing();
    void clipboard_keys_data();
    void clipboard_keys();
    void bytes_survive_copy_and_paste_between_text_areas();

private:
    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }
    std::unique_ptr<TMemo> memo_;
};

void MemoClipboardTest::init() {
    memo_ = ShownMemo();
    clipboard()->setText(QStringLiteral("before"));
}

void MemoClipboardTest::copy_and_cut_without_selection_change_nothing() {
    Load(*memo_, "ab|c");
    memo_->CopyToClipboard();
    memo_->CutToClipboard();
    QCOMPARE(clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(Show(*memo_), QByteArray("ab|c"));
    QVERIFY(!memo_->CanUndo());
}

void MemoClipboardTest::copy_puts_the_selection_as_text() {
    Load(*memo_, "x^a\xc5\xa1\r\nb\xff|y");
    memo_->CopyToClipboard();
    QCOMPARE(clipboard()->text(), QString::fromUtf8("a\xc5\xa1\nb\xef\xbf\xbd"));
    QCOMPARE(Show(*memo_), QByteArray("x^a\xc5\xa1\r\nb\xff|y"));
}

void MemoClipboardTest::cut_removes_the_selection_and_undoes() {
    Load(*memo_, "x^abc|y");
    memo_->CutToClipboard();
    QCOMPARE(clipboard()->text(), QStringLiteral("abc"));
    QCOMPARE(Show(*memo_), QByteArray("x|y"));
    memo_->Undo();
    QCOMPARE(Show(*memo_), QByteArray("x^abc|y"));
}

void MemoClipboardTest::paste_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("at the caret") << QByteArray("a|b") << "XY" << QByteArray("aXY|b");
    QTest::newRow("in place of the selection") << QByteArray("^abc|d") << "X" << QByteArray("X|d");
    QTest::newRow("line breaks become CR LF")
        << QByteArray("|") << "1\n2\r3\r\n4" << QByteArray("1\r\n2\r\n3\r\n4|");
    QTest::newRow("up to a NUL") << QByteArray("|") << QString::fromUtf8("ok\0no", 5)
                                 << QByteArray("ok|");
    QTest::newRow("encoded in UTF-8")
        << QByteArray("|") << QString::fromUtf8("ž€") << QByteArray("\xc5\xbe\xe2\x82\xac|");
}

void MemoClipboardTest::paste() {
    QFETCH(QByteArray, before);
    QFETCH(QString, clipboard);
    QFETCH(QByteArray, after);
    Load(*memo_, before);
    this->clipboard()->setText(clipboard);
    memo_->PasteFromClipboard();
    QCOMPARE(Show(*memo_), after);
    memo_->Undo();
    QCOMPARE(Show(*memo_), before);
}

void MemoClipboardTest::paste_without_text_changes_nothing() {
    Load(*memo_, "a^b|c");
    clipboard()->clear();
    QVERIFY(!memo_->CanPaste());
    memo_->PasteFromClipboard();
    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    clipboard()->setMimeData(image);
    memo_->PasteFromClipboard();
    clipboard()->setText(QString());
    memo_->PasteFromClipboard();
    QCOMPARE(Show(*memo_), QByteArray("a^b|c"));
    QVERIFY(!memo_->CanUndo());
}

void MemoClipboardTest::clipboard_keys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("ctrl c") << "Ctrl+C" << QByteArray("a^bc|d") << "bc";
    QTest::newRow("ctrl insert") << "Ctrl+Ins" << QByteArray("a^bc|d") << "bc";
    QTest::newRow("ctrl x") << "Ctrl+X" << QByteArray("a|d") << "bc";
    QTest::newRow("shift delete") << "Shift+Del" << QByteArray("a|d") << "bc";
    QTest::newRow("ctrl v") << "Ctrl+V" << QByteArray("aP|d") << "P";
    QTest::newRow("shift insert") << "Shift+Ins" << QByteArray("aP|d") << "P";
    QTest::newRow("cut then paste") << "Ctrl+X, Right, Ctrl+V" << QByteArray("adbc|") << "bc";
}

void MemoClipboardTest::clipboard_keys() {
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    QFETCH(QString, clipboard);
    Load(*memo_, "a^bc|d");
    this->clipboard()->setText(QStringLiteral("P"));
    Press(*memo_, keys);
    QCOMPARE(Show(*memo_), after);
    QCOMPARE(this->clipboard()->text(), clipboard);
}

void MemoClipboardTest::bytes_survive_copy_and_paste_between_text_areas() {
    const QByteArray odd("\xff\xfe\x01\r\r\n\n\xc3", 8);
    Load(*memo_, "^" + odd + "|");
    memo_->CopyToClipboard();
    auto other = ShownMemo();
    other->PasteFromClipboard();
    QCOMPARE(WholeText(*other), odd);
}

QTEST_MAIN(MemoClipboardTest)
#include "test_memo_clipboard.moc"
