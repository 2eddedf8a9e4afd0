#include "child_process.h"
#include "memo_text.h"
#include "memory_limits.h"
#include "test_memo_fixture.h"

#include "document/Exceptions.h"
#include "document/input/MemoClipboard.h"
#include "document/text/TextBuffer.h"

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>

using namespace memo_test;

namespace {
constexpr qsizetype MiB = 1024 * 1024;
// While set, allocating this many bytes or more with new fails.
size_t failingNewFrom = SIZE_MAX;

// What a failure that reached the text area's handler says.
QByteArray Described(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.ClassName().toUtf8();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The text area at "ab^cd|e", with the typing of "cd" to undo.
void SelectTypedText(TMemo& memo) {
    Load(memo, "ab|e");
    memo.TypeText("cd");
    memo.Select(2, 4);
}

// Pastes with Ctrl+V; then the text, the failures that reached the handler
// and the text after one undo.
QByteArray PastedAndUndone(TMemo& memo) {
    QByteArray failures;
    memo.SetFailureHandler([&](std::exception_ptr failure) { failures += Described(failure); });
    Press(memo, "Ctrl+V");
    const QByteArray pasted = Show(memo);
    memo.Undo();
    memo.SetFailureHandler({});
    return pasted + "\nfailures: [" + failures + "]\n" + Show(memo);
}

// A clipboard owner that never answers: every question to it costs the
// clipboard's whole wait and learns nothing.
class SilentOwner : public QMimeData {
public:
    explicit SilentOwner(int& asked) : asked_(asked) {}
    QStringList formats() const override {
        ++asked_;
        return {};
    }
    bool hasFormat(const QString&) const override {
        ++asked_;
        return false;
    }

protected:
    QVariant retrieveData(const QString&, QMetaType) const override {
        ++asked_;
        return {};
    }

private:
    int& asked_;
};

// What PastedAndUndone reports of a paste refused without a word.
const QByteArray Refused = "ab^cd|e\nfailures: []\nab|e";
} // namespace

// Allocations by new go through here, so that a test can make the large ones
// fail where memory limits cannot tell them from the allocator's spare room.
void* operator new(size_t size) {
    if (size >= failingNewFrom)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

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
    void utf8_paste_keeps_its_bytes_data();
    void utf8_paste_keeps_its_bytes();
    void paste_without_text_changes_nothing();
    void an_owner_that_never_answers_is_asked_once();
    void clipboard_keys_data();
    void clipboard_keys();
    void bytes_survive_copy_and_paste_between_text_areas();
    void paste_beyond_the_memory_left_changes_nothing_data();
    void paste_beyond_the_memory_left_changes_nothing();
    void paste_whose_line_index_cannot_be_had_changes_nothing();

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
    QTest::newRow("a surrogate pair, an unpaired one")
        << QByteArray("|") << QString::fromUtf8("\xf0\x9f\x98\x80") + QChar(0xD800)
        << QByteArray("\xf0\x9f\x98\x80\xef\xbf\xbd|");
}

void MemoClipboardTest::utf8_paste_keeps_its_bytes_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("line breaks become CR LF")
        << QByteArray("1\n2\r3\r\n4") << QByteArray("a1\r\n2\r\n3\r\n4|b");
    QTest::newRow("CR LF lines as they are") << QByteArray("1\r\n2") << QByteArray("a1\r\n2|b");
    QTest::newRow("up to a NUL") << QByteArray("ok\0no\n", 6) << QByteArray("aok|b");
    QTest::newRow("bytes that do not decode")
        << QByteArray("\xc5\xff\n") << QByteArray("a\xc5\xff\r\n|b");
}

// A program that offers its text as UTF-8 bytes gives them without Qt's
// text in between; they are taken as they come, breaks made CR LF.
void MemoClipboardTest::utf8_paste_keeps_its_bytes() {
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, after);
    Load(*memo_, "a|b");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    clipboard()->setMimeData(data);
    memo_->PasteFromClipboard();
    QCOMPARE(Show(*memo_), after);
    memo_->Undo();
    QCOMPARE(Show(*memo_), QByteArray("a|b"));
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

// Pastes, the menu's question whether there is anything to paste and more
// pastes wait for a silent owner once; when the clipboard changes hands,
// its new owner is asked again.
void MemoClipboardTest::an_owner_that_never_answers_is_asked_once() {
    int asked = 0;
    clipboard()->setMimeData(new SilentOwner(asked));
    Load(*memo_, "ab|");
    Press(*memo_, "Ctrl+V");
    QVERIFY(!memo_->CanPaste());
    Press(*memo_, "Shift+Ins");
    memo_->PasteFromClipboard();
    QCOMPARE(asked, 1);
    QCOMPARE(Show(*memo_), QByteArray("ab|"));
    clipboard()->setText(QStringLiteral("cd"));
    Press(*memo_, "Ctrl+V");
    QCOMPARE(Show(*memo_), QByteArray("abcd|"));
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

void MemoClipboardTest::paste_beyond_the_memory_left_changes_nothing_data() {
    QTest::addColumn<bool>("converted");
    QTest::addColumn<qsizetype>("size");
    // The limit leaves Headroom, of which the text and its index may take
    // all but the reserve.
    QTest::newRow("text too large to be converted") << false << 88 * MiB;
    // Qt's clipboard can hold UTF-8 that becomes text only when asked for.
    QTest::newRow("UTF-8 whose conversion runs out of memory") << true << 50 * MiB;
}

// A paste that memory cannot take, by the capacity's measure or because the
// conversion of its text fails, is refused without a word: text, selection
// and undo stay, and no failure reaches the handler.
void MemoClipboardTest::paste_beyond_the_memory_left_changes_nothing() {
    QFETCH(bool, converted);
    QFETCH(qsizetype, size);
    if (UnderAddressSanitizer())
        QSKIP("AddressSanitizer reserves more address space than any limit allows");
    constexpr qint64 Headroom = 96 * MiB;
    if (converted) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), QByteArray(size, 'x'));
        clipboard()->setMimeData(data);
    } else {
        clipboard()->setText(QString(size, QLatin1Char('x')));
    }
    SelectTypedText(*memo_);
    const ChildEnd end = InChild([&] {
        const rlimit limit{rlim_t(ProcessMemory("VmSize:") + Headroom), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return QByteArray("<no limit>");
        try {
            return PastedAndUndone(*memo_);
        } catch (const std::exception& e) {
            return QByteArray("escaped: ") + e.what();
        }
    });
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("killed by signal %1").arg(end.signal)));
    QCOMPARE(end.output, Refused);
}

// The pasted lines are cut into blocks, each with its line breaks counted;
// when the memory for that list cannot be had, the paste is refused as
// quietly, with nothing half done.
void MemoClipboardTest::paste_whose_line_index_cannot_be_had_changes_nothing() {
    const QByteArray lines = QByteArray("\r\n").repeated(128 * TextBuffer::BlockSize);
    MemoClipboard::Put(QClipboard::Clipboard, [lines] { return lines; });
    SelectTypedText(*memo_);
    QVERIFY(memo_->CanTake(lines.size()));
    failingNewFrom = 128 * sizeof(TextBlock);
    QByteArray report;
    try {
        report = PastedAndUndone(*memo_);
    } catch (const std::exception& e) {
        report = QByteArray("escaped: ") + e.what();
    }
    failingNewFrom = SIZE_MAX;
    QCOMPARE(report, Refused);
}

QTEST_MAIN(MemoClipboardTest)
#include "test_memo_clipboard.moc"
