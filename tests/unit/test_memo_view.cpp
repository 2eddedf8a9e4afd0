#include "memo_text.h"
#include "test_memo_fixture.h"

#include "document/text/TextBuffer.h"
#include "document/view/MemoLayout.h"

#include <QLineEdit>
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
QImage OnScreen(QWidget& window) {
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
    const QImage screen = OnScreen(window);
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
    const QImage shown = OnScreen(*memo_);
    // Off, then on again.
    for (int phase = 0; phase < 2; ++phase) {
        const QImage before = OnScreen(*memo_);
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(*memo_) != before,
                                 3 * QGuiApplication::styleHints()->cursorFlashTime());
        QCOMPARE(Stale(*memo_), QList<QPoint>());
    }
    QCOMPARE(OnScreen(*memo_), shown);
}

QTEST_MAIN(MemoViewTest)
#include "test_memo_view.moc"
