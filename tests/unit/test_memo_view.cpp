#include "memo_text.h"
#include "test_memo_fixture.h"

#include "document/text/TextBuffer.h"
#include "document/view/MemoLayout.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace memo_test;

namespace {

QByteArray Lines(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

int HighlightedPixels(TMemo& memo) {
    const QImage image = memo.viewport()->grab().toImage();
    const QRgb highlight = memo.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight;
    return count;
}

// Gathers what the viewport paints.
class PaintedArea : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// The rows of the viewport that the region touches, as "first-last" ("-" for
// none); the last visible row is written "end". A row's drawing reaches a
// pixel into the next one, which does not count.
QByteArray PaintedRows(TMemo& memo, const QRegion& region) {
    const int height = memo.RowHeight();
    const int visible = (memo.viewport()->height() - MemoStyle::MarginTop + height - 1) / height;
    int first = -1, last = -1;
    for (int row = 0; row < visible; ++row) {
        if (region.intersects(QRect(0, MemoStyle::MarginTop + row * height + 1,
                                    memo.viewport()->width(), height - 1))) {
            first = first < 0 ? row : first;
            last = row;
        }
    }
    if (first < 0)
        return "-";
    return QByteArray::number(first) + '-' +
           (last == visible - 1 ? QByteArray("end") : QByteArray::number(last));
}

// What the window shows of a part of the text area, as the screen has it.
QImage OnScreen(TMemo& memo, QWidget& part) {
    const QRect area(part.mapTo(&memo, QPoint()), part.size());
    return memo.screen()
        ->grabWindow(memo.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage OnScreen(TMemo& memo) {
    return OnScreen(memo, *memo.viewport());
}

// What a whole repaint of the part shows.
QImage Painted(QWidget& part) {
    return part.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many 'a's fill a row.
qsizetype LettersPerRow(TMemo& memo) {
    memo.SetText(QByteArray(1000, 'a'));
    return memo.Layout().RowStart({memo.Layout().Spans().At(0), 1});
}

} // namespace

class MemoViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { memo_ = ShownMemo(); }
    void cleanup() { memo_.reset(); }

    void wheel_and_scroll_bar_scroll_without_moving_the_caret();
    void deleting_everything_returns_the_view_to_the_top();
    void the_bar_of_a_long_text_ends_at_its_last_page_data() { SpareRowPixels(); }
    void the_bar_of_a_long_text_ends_at_its_last_page();
    void a_line_laid_out_in_spans_moves_and_edits_like_any_other();
    void selection_is_drawn_only_with_the_focus();
    void caret_blink_leaves_nothing_behind_data();
    void caret_blink_leaves_nothing_behind();
    void a_key_repaints_only_what_it_changed_data();
    void a_key_repaints_only_what_it_changed();
    void the_bar_repaints_only_when_its_slider_moves_data();
    void the_bar_repaints_only_when_its_slider_moves();
    void laid_out_lines_follow_an_edit_above_them_data();
    void laid_out_lines_follow_an_edit_above_them();

private:
    std::unique_ptr<TMemo> memo_;
};

void MemoViewTest::wheel_and_scroll_bar_scroll_without_moving_the_caret() {
    memo_->SetText(Lines(300));
    QScrollBar* bar = memo_->verticalScrollBar();
    QWheelEvent down(QPointF(50, 50), memo_->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo_->viewport(), &down);
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);
    QCOMPARE(memo_->Selection().caret, 0);
    QVERIFY(memo_->CaretRect().isNull());

    bar->setValue(bar->maximum());
    QCOMPARE(memo_->PosAt(QPoint(5, memo_->viewport()->height() - 5)), memo_->TextLength());
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(memo_->Selection().caret, 0);
    Press(*memo_, "Right");
    QCOMPARE(bar->value(), 0);
}

// Until the end of a text of many pages is laid out the bar's end is an
// estimate; dragging the bar there must still show a full last page: the
// end's row is the last whole row, text right above it.
void MemoViewTest::the_bar_of_a_long_text_ends_at_its_last_page() {
    QFETCH(int, spare);
    QVERIFY(FitRows(*memo_, 15, spare));
    memo_->SetText(Lines(20000));
    QScrollBar* bar = memo_->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int height = memo_->viewport()->height();
    const QRect end = memo_->CaretRectAt(memo_->TextLength());
    QVERIFY(!end.isNull());
    QVERIFY(end.bottom() < height);
    QVERIFY(end.bottom() + memo_->RowHeight() >= height);
    QCOMPARE(memo_->PosAt(QPoint(5, height - 1)), memo_->TextLength());
    QCOMPARE(memo_->PosAt(end.center()), memo_->TextLength());
    QVERIFY(memo_->PosAt(QPoint(5, end.top() - 1)) < memo_->TextLength());
    Press(*memo_, "Ctrl+Home, Ctrl+End");
    QCOMPARE(bar->value(), bar->maximum());
}

void MemoViewTest::deleting_everything_returns_the_view_to_the_top() {
    memo_->SetText(Lines(300));
    Press(*memo_, "Ctrl+End, Ctrl+A, Delete");
    QCOMPARE(memo_->TextLength(), 0);
    QCOMPARE(memo_->verticalScrollBar()->maximum(), 0);
    QVERIFY(!memo_->CaretRect().isNull());
    Press(*memo_, "Ctrl+Z");
    QCOMPARE(WholeText(*memo_), Lines(300));
}

void MemoViewTest::a_line_laid_out_in_spans_moves_and_edits_like_any_other() {
    QByteArray line;
    while (line.size() < 3 * MemoSpans::LongLineBytes)
        line += "abcdefg ";
    memo_->SetText(line + "\r\nnext");
    const qsizetype bound = memo_->Layout().Spans().At(MemoSpans::LongLineBytes + 100).start;
    QVERIFY(bound > 0 && bound <= MemoSpans::LongLineBytes + 100);

    memo_->Select(bound, bound);
    Press(*memo_, "Left");
    QCOMPARE(memo_->Selection().caret, bound - 1);
    Press(*memo_, "Right, Right");
    QCOMPARE(memo_->Selection().caret, bound + 1);
    memo_->Select(bound, bound);
    Press(*memo_, "Ctrl+Left");
    QCOMPARE(memo_->Selection().caret, bound - 8);

    // Row by row through the whole line, every row further on; again after an
    // edit in a later span, which keeps the layout of the earlier ones.
    for (int pass = 0; pass < 2; ++pass) {
        Press(*memo_, "Ctrl+Home");
        qsizetype previous = 0;
        int rows = 1;
        for (; memo_->Buffer().LineOf(memo_->Selection().caret) == 0; ++rows) {
            Press(*memo_, "Down");
            QVERIFY(memo_->Selection().caret > previous);
            previous = memo_->Selection().caret;
            QVERIFY(!memo_->CaretRect().isNull());
        }
        QVERIFY(rows > 3 * MemoSpans::LongLineBytes / 80);
        memo_->Select(2 * MemoSpans::LongLineBytes + 50, 2 * MemoSpans::LongLineBytes + 58);
        Press(*memo_, "Delete");
    }
    line.remove(2 * MemoSpans::LongLineBytes + 50, 16);

    memo_->Select(line.size(), line.size());
    QTest::keyClicks(memo_.get(), "z");
    Press(*memo_, "Home, Shift+End");
    QVERIFY(memo_->Selection().End() == line.size() + 1);
    QCOMPARE(WholeText(*memo_), line + "z\r\nnext");
}

void MemoViewTest::selection_is_drawn_only_with_the_focus() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* memo = new TMemo;
    auto* other = new QLineEdit;
    layout->addWidget(memo);
    layout->addWidget(other);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    memo->setFocus();
    Load(*memo, "^some selected text|");
    QVERIFY(HighlightedPixels(*memo) > 100);
    other->setFocus();
    QCOMPARE(HighlightedPixels(*memo), 0);
    memo->setFocus();
    QVERIFY(HighlightedPixels(*memo) > 100);
    QCOMPARE(Show(*memo), QByteArray("^some selected text|"));
}

namespace {
// The window's pixels as they were last put on the screen, not drawn anew.
QImage WindowOnScreen(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage DrawnAnew(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the screen shows other pixels than a fresh drawing.
QList<QPoint> Stale(QWidget& window) {
    const QImage screen = WindowOnScreen(window);
    const QImage fresh = DrawnAnew(window);
    QList<QPoint> stale;
    for (int y = 0; y < std::min(screen.height(), fresh.height()); ++y)
        for (int x = 0; x < std::min(screen.width(), fresh.width()); ++x)
            if (screen.pixel(x, y) != fresh.pixel(x, y))
                stale << QPoint(x, y);
    return stale;
}
} // namespace

void MemoViewTest::caret_blink_leaves_nothing_behind_data() {
    // The window's font heights at 96, 120, 144 and 192 pixels per inch.
    QTest::addColumn<int>("pixels");
    QTest::newRow("11 px") << 11;
    QTest::newRow("14 px") << 14;
    QTest::newRow("17 px") << 17;
    QTest::newRow("22 px") << 22;
}

// After the blink takes the caret away, the screen shows what a fresh
// drawing of the text area without it shows.
void MemoViewTest::caret_blink_leaves_nothing_behind() {
    QFETCH(int, pixels);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    memo_->setFont(font);
    Load(*memo_, "Hxg|");
    memo_->setFocus();
    QTRY_COMPARE(Stale(*memo_), QList<QPoint>());
    const QImage shown = WindowOnScreen(*memo_);
    // Off, then on again.
    for (int phase = 0; phase < 2; ++phase) {
        const QImage before = WindowOnScreen(*memo_);
        QTRY_VERIFY_WITH_TIMEOUT(WindowOnScreen(*memo_) != before,
                                 3 * QGuiApplication::styleHints()->cursorFlashTime());
        QCOMPARE(Stale(*memo_), QList<QPoint>());
    }
    QCOMPARE(WindowOnScreen(*memo_), shown);
}

void MemoViewTest::a_key_repaints_only_what_it_changed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("rows");
    const QByteArray a(LettersPerRow(*ShownMemo()), 'a');
    const QByteArray below = "\r\nnext\r\nlast";
    QTest::newRow("a letter in a line")
        << "one\r\ntw|o\r\nthree" + below << "x" << QByteArray("1-1");
    QTest::newRow("a letter at the end of the text")
        << QByteArray("one\r\ntwo|") << "x" << QByteArray("1-1");
    QTest::newRow("backspace") << "one\r\ntwo|\r\nthree" + below << "Backspace"
                               << QByteArray("1-1");
    QTest::newRow("a line break") << "one\r\ntwo|\r\nthree" + below << "Return"
                                  << QByteArray("1-end");
    QTest::newRow("a line break taken out")
        << "one\r\ntwo|\r\nthree" + below << "Delete" << QByteArray("1-end");
    QTest::newRow("the wrap moves in the line")
        << "|" + a + a + "a" + below << "x" << QByteArray("0-2");
    QTest::newRow("the line gains a row") << "|" + a + a + below << "x" << QByteArray("0-end");
    QTest::newRow("a word goes up a row")
        << a.left(a.size() - 4) + " bbbbbbbb|" + below
        << "Backspace, Backspace, Backspace, Backspace, Backspace, Backspace"
        << QByteArray("0-end");
    // A line long enough to be laid out row by row: the rows after the edited
    // one start where they did, moved by a byte, and look as they did.
    QByteArray longLine = "|" + a.left(a.size() / 2) + " ";
    while (longLine.size() < 2 * MemoSpans::LongLineBytes)
        longLine += "bb cc ";
    QTest::newRow("a letter in a row of a long line")
        << longLine + below << "x" << QByteArray("0-0");
    QTest::newRow("a caret step") << "ab|c\r\ndef" + below << "Right" << QByteArray("0-0");
    QTest::newRow("a caret step down") << "abc|\r\ndef" + below << "Down" << QByteArray("0-1");
    QTest::newRow("a selection grows")
        << "^ab|c\r\ndef" + below << "Shift+Down" << QByteArray("0-1");
    QTest::newRow("a selection goes") << "a^bc\r\nd|ef" + below << "Left" << QByteArray("0-1");
}

// Only the rows a key changed are painted again, and the screen then shows
// what a whole repaint shows.
void MemoViewTest::a_key_repaints_only_what_it_changed() {
    QFETCH(QByteArray, text);
    QFETCH(QString, keys);
    QFETCH(QByteArray, rows);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    Load(*memo_, text);
    PaintedArea painted;
    QVERIFY(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return !OnScreen(*memo_).isNull() &&
               OnScreen(*memo_) ==
                   memo_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }));
    memo_->viewport()->installEventFilter(&painted);
    Press(*memo_, keys);
    QVERIFY(QTest::qWaitFor([&] { return !painted.region.isEmpty(); }));
    QCoreApplication::processEvents();
    memo_->viewport()->removeEventFilter(&painted);
    QCOMPARE(PaintedRows(*memo_, painted.region), rows);
    QCOMPARE(OnScreen(*memo_),
             memo_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void MemoViewTest::the_bar_repaints_only_when_its_slider_moves_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("painted");
    QTest::newRow("a letter") << "x" << false;
    QTest::newRow("a line break") << "Down, Return" << false;
    QTest::newRow("a page down") << "PgDown" << true;
    QTest::newRow("to the end") << "Ctrl+End" << true;
    QTest::newRow("to the end and back") << "Ctrl+End, Ctrl+Home" << true;
    QTest::newRow("a page back from the end") << "Ctrl+End, PgUp" << true;
}

// A key moves the bar's byte range; the bar is painted again only when its
// slider moved, and then shows what a whole repaint shows.
void MemoViewTest::the_bar_repaints_only_when_its_slider_moves() {
    QFETCH(QString, keys);
    QFETCH(bool, painted);
    memo_->SetText(Lines(3000));
    QScrollBar& bar = *memo_->verticalScrollBar();
    QVERIFY(QTest::qWaitFor([&] { return OnScreen(*memo_, bar) == Painted(bar); }));
    PaintedArea area;
    bar.installEventFilter(&area);
    Press(*memo_, keys);
    // The repaints asked for are done in the first pass of the events.
    QVERIFY(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return OnScreen(*memo_) == Painted(*memo_->viewport());
    }));
    bar.removeEventFilter(&area);
    QCOMPARE(!area.region.isEmpty(), painted);
    QCOMPARE(OnScreen(*memo_, bar), Painted(bar));
}

void MemoViewTest::laid_out_lines_follow_an_edit_above_them_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("keys");
    const QByteArray lines = Lines(300);
    QByteArray longLine;
    for (int word = 0; longLine.size() < 4 * MemoSpans::LongLineBytes; ++word)
        longLine += QByteArray::number(word % 97) + "ab ";
    QTest::newRow("a letter") << lines << "x";
    QTest::newRow("a line break") << lines << "Return";
    QTest::newRow("a line break taken out") << lines << "Down, Home, Backspace";
    QTest::newRow("a letter in a long line") << longLine << "x";
    QTest::newRow("a word taken out of a long line") << longLine << "Ctrl+Delete";
    QTest::newRow("a line break in a long line") << longLine << "Right, Right, Return";
}

// The layouts kept from scrolling through the text are moved by an edit above
// them: scrolled back there, the screen shows what a fresh text area shows.
void MemoViewTest::laid_out_lines_follow_an_edit_above_them() {
    QFETCH(QByteArray, text);
    QFETCH(QString, keys);
    memo_->SetText(text);
    for (int page = 0; page < 30; ++page)
        Press(*memo_, "PgDown");
    Press(*memo_, "Ctrl+Home");
    Press(*memo_, keys);
    Press(*memo_, "Ctrl+End");
    const QImage edited = memo_->viewport()->grab().toImage();

    auto fresh = ShownMemo();
    fresh->SetText(WholeText(*memo_));
    Press(*fresh, "Ctrl+End");
    QCOMPARE(edited, fresh->viewport()->grab().toImage());
}

QTEST_MAIN(MemoViewTest)
#include "test_memo_view.moc"
