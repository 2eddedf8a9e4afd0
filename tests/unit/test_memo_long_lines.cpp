/*
 * Checks that the rows of a very long wrapped line start at the same bytes as those MemoSpanLayout
 * gives for a short piece of it. Repeated builds the line, ViewRowStarts reads the rows from the
 * memo's own layout, and CompareWithLayout sets them against LayoutRowStarts of a sample that
 * begins at the same row. Both sides must use the same font and width, so these are read from the
 * memo at the time of comparing. The remaining tests use the row starts to check an edit, the
 * caret keys, mouse clicks and the end of the text.
 */
#include "test_memo_fixture.h"

#include "document/view/MemoLayout.h"
#include "document/view/MemoSpanLayout.h"
#include "document/view/MemoStyle.h"

#include <vector>

using namespace memo_test;

namespace {

using Starts = std::vector<qsizetype>;

// Comfortably more than a line that is wrapped as a whole.
constexpr qsizetype LineBytes = 4 * MemoSpans::LongLineBytes;
// The part of the line compared with a layout of its first SampleBytes.
constexpr qsizetype SampleBytes = 3000;
// Less than SampleBytes on purpose. The sample is cut without regard to words, so its last rows
// can break differently from the full line's; the 600 bytes between the two keep those rows out of
// the comparison.
constexpr qsizetype ComparedBytes = 2400;

// A named family and a size in pixels keep the widths independent of the desktop's default font
// and resolution.
QFont TestFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

// Adds whole pieces, so no character is cut and the result can be longer than size: "wxyz" up to
// 230 gives 58 copies, 232 bytes. An empty piece would never end the loop.
QByteArray Repeated(const QByteArray& piece, qsizetype size = LineBytes) {
    QByteArray line;
    while (line.size() < size)
        line += piece;
    return line;
}

// The text has a margin on both sides, hence twice the left one.
qreal WrapWidth(TMemo& memo) {
    return memo.viewport()->width() - 2 * MemoStyle::MarginLeft;
}

// Row starts up to upTo as the text area lays out a short line of the bytes.
Starts LayoutRowStarts(const QByteArray& bytes, const QFont& font, qreal width, qsizetype upTo) {
    MemoSpan span;
    span.end = bytes.size();
    const MemoSpanLayout layout(span, bytes, MemoStyle(font), width, {});
    Starts starts;
    // Starts grow from row to row, so the loop can end at the first one past upTo. A start equal
    // to upTo is kept, as in ViewRowStarts; the two lists could not be compared otherwise.
    for (int row = 0; row < layout.Rows() && layout.RowStart(row) <= upTo; ++row)
        starts.push_back(layout.RowStart(row));
    return starts;
}

// Row starts as the text area shows them, from the row that holds from to
// upTo bytes after it, counted from that row's start.
Starts ViewRowStarts(TMemo& memo, qsizetype from, qsizetype upTo) {
    MemoLayout& layout = memo.Layout();
    MemoRow row = layout.RowAt(from);
    const qsizetype first = layout.RowStart(row);
    // The row's own start is offset 0, which matches a layout whose bytes begin at that row. The
    // position from may lie anywhere in the row.
    Starts starts{0};
    while (const auto next = layout.Next(row)) {
        row = *next;
        const qsizetype start = layout.RowStart(row) - first;
        if (start > upTo)
            break;
        starts.push_back(start);
    }
    return starts;
}

// The start of a sample that ends before a character.
QByteArray Sample(const QByteArray& line) {
    qsizetype size = std::min(SampleBytes, line.size());
    // Steps back to the lead byte when the cut falls inside a character: if byte 3000 is the third
    // of its character, the size becomes 2998. When the whole line fits there is no cut and no
    // byte past the end is read.
    while (size < line.size() && (uchar(line[size]) & 0xC0) == 0x80)
        --size;
    return line.left(size);
}

// At the line's start, across the length up to which lines are laid out
// whole, and at its end.
void CompareWithLayout(TMemo& memo, const QByteArray& line) {
    for (const qsizetype from : {qsizetype(0), MemoSpans::LongLineBytes - ComparedBytes / 2,
                                 line.size() - ComparedBytes / 2}) {
        // The sample has to begin where a row begins, or the two sides would wrap out of step. The
        // offset can be used on line directly because line is the first thing in the memo's text.
        const qsizetype rowStart = memo.Layout().RowStart(memo.Layout().RowAt(from));
        const QByteArray rest = line.mid(rowStart);
        // Near the end fewer bytes are left than are compared. The limit then also shuts out the
        // row of the line that follows, which starts two bytes later, after the CR LF.
        const qsizetype upTo = std::min(ComparedBytes, rest.size());
        const Starts view = ViewRowStarts(memo, from, upTo);
        // A failed check returns from this function only, so a test should call it last.
        QCOMPARE(view, LayoutRowStarts(Sample(rest), memo.font(), WrapWidth(memo), upTo));
        // Guards against a comparison that passes with hardly any rows in it.
        QVERIFY(view.size() > 4);
    }
}

} // namespace

class MemoLongLinesTest : public QObject {
    Q_OBJECT
private slots:
    // Size and font are set before any text, so a test that changes neither wraps at the same
    // places on each run.
    void init() {
        memo_ = ShownMemo({613, 300});
        memo_->setFont(TestFont());
    }
    void cleanup() { memo_.reset(); }

    void rows_agree_with_the_layout_data();
    void rows_agree_with_the_layout();
    void rows_agree_with_the_layout_in_other_faces_data();
    void rows_agree_with_the_layout_in_other_faces();
    void an_edit_rewraps_from_its_row_and_keeps_the_rows_before();
    void caret_keys_and_hit_testing_follow_the_rows();
    void text_end_and_start_of_a_long_line();

private:
    std::unique_ptr<TMemo> memo_;
};

// A row gives the piece that is repeated to fill the line and the width of the viewport in pixels.
// Narrow widths put a break near almost every kind of character in the piece.
void MemoLongLinesTest::rows_agree_with_the_layout_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("width");
    const QByteArray sentence = "The quick brown fox, \"AVA\" said: To wit; jumps over the lazy "
                                "dog! Why?Yes. ";
    QTest::newRow("sentences") << sentence << 613;
    QTest::newRow("sentences, narrow") << sentence << 97;
    QTest::newRow("sentences, wide") << sentence << 1111;
    QTest::newRow("words and runs of spaces") << QByteArray("ab   cdefg    hi j  ") << 300;
    QTest::newRow("Czech letters") << QByteArray("Příliš žluťoučký kůň úpěl ďábelské ódy. ") << 500;
    // There is no space in the whole line, so rows have to break between letters.
    QTest::newRow("a word wider than the row") << QByteArray("abcdefghijklmnopqrstuvwxyz") << 400;
    QTest::newRow("long words among short ones")
        << QByteArray("a bb ") + Repeated("wxyz", 230) + " c " << 350;
    QTest::newRow("digits, hyphens, slashes, brackets")
        << QByteArray("well-known 1 200,5 x/y (z)(q)!(a)?1 -3 a/1 ") << 450;
    QTest::newRow("breaks inside words")
        << QByteArray("well-known-and-often-used (a)(b)(c) x!y?z/w/v ") << 61;
    QTest::newRow("code") << QByteArray("if(a[i]<=b&&*p==c){x_y=#z^w;}~q@r`s` m=>n ") << 450;
    QTest::newRow("code, narrow")
        << QByteArray("{\"key\":[1,2,{\"a_b\":\"x<y\"}],\"n\":-3.5e7}[q]{r}x]y}z)w") << 83;
    // A brace lets the row break before a letter; a bracket does not.
    QTest::newRow("braces and brackets, no spaces") << QByteArray("ab}cd]ef)gh}i=j[k{l") << 97;
    // How wide a tab is depends on where in the row it stands, so it cannot be measured apart from
    // its row.
    QTest::newRow("tabs") << QByteArray("tab\tstops\t\tin text ") << 450;
    // Rows must break between letters here, and never between a letter and its mark.
    QTest::newRow("combining marks, no spaces") << QByteArray("xe\xCC\x81y\xCC\x8Az") << 333;
    QTest::newRow("bytes that do not decode") << QByteArray("ab\xFF\x01 cd\xC3 ") << 260;
    QTest::newRow("minified JSON")
        << QByteArray("{\"a\":1.5,\"b\":[1,2,3]},{\"a\":27.25,\"b\":[4,-5,6e3]},") << 450;
    QTest::newRow("numbers after punctuation")
        << QByteArray("1/2 3/4/5 (6) -7 8.9.10 x:11;12 $13 14% +15 a/1 1/a ") << 97;
    // The tab has the rows laid out in windows, and the window that ends in
    // the number ends before the sign and slash that keep its breaks.
    QTest::newRow("a number that a sign ends, past a window")
        << Repeated("lorem ipsum dolor sit amet ", 3800) + Repeated("1.5", 500) + ")$ /\t" << 300;
    // Rows can break between ideographs without a space, but not before closing punctuation such
    // as 、 and 。.
    QTest::newRow("CJK") << QByteArray("漢字かな交じり文、カタカナ。한국어 문장입니다。中文")
                         << 450;
    QTest::newRow("CJK, narrow") << QByteArray("東京都渋谷区「新しい」（括弧）。") << 61;
    // The shape and width of an Arabic letter depend on its neighbours, so widths of single
    // letters do not add up to the width of a word.
    QTest::newRow("Arabic") << QByteArray("مرحبا بالعالم، هذا نص عربي طويل لا؟ ") << 400;
    QTest::newRow("Hebrew") << QByteArray("שלום עולם, זהו טקסט בעברית. ") << 300;
    QTest::newRow("Devanagari") << QByteArray("नमस्ते दुनिया। यह क्षत्रिय श्रीमान् हिन्दी पाठ है। ") << 400;
    QTest::newRow("Thai") << QByteArray("ภาษาไทยเขียนติดกันโดยไม่เว้นวรรค ") << 300;
    QTest::newRow("emoji") << QByteArray(
                                  "smile 😀 family 👨‍👩‍👧 flag 🇨🇿 ok👍🏽 ")
                           << 300;
    QTest::newRow("mixed scripts")
        << QByteArray("Pero 編集 مرحبا 42 שלום नमस्ते ไทย 😀 {\"k\":[1,2]} ") << 450;
    QTest::newRow("runs of spaces after shaped words")
        << QByteArray("مرحبا  بالعالمِ   क्षत्रिय  हिन्दी   ") +
               QByteArray("👨‍👩‍👧  e\xCC\x81  漢字   ")
        << 300;
}

void MemoLongLinesTest::rows_agree_with_the_layout() {
    QFETCH(QByteArray, piece);
    QFETCH(int, width);
    // The width is meant for the viewport, so what the widget needs around it is added: with a
    // widget of 613 and a viewport of 600, asking for 450 resizes the widget to 463.
    memo_->resize(width + memo_->width() - memo_->viewport()->width(), 300);
    const QByteArray line = Repeated(piece);
    memo_->SetText(line + "\r\nshort");
    CompareWithLayout(*memo_, line);
}

// Faces that kern some of their glyphs and not others, with text of both.
void MemoLongLinesTest::rows_agree_with_the_layout_in_other_faces_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("width");
    const QByteArray kernedAndIdeographs = "ŤoŤoÁVÁVÁV Ýo Tó 漢字ŤóÁVÁV、ÄvÁVÁVÁV中文。ÁVÁV漢Ýo字 ";
    QTest::newRow("CJK face, Latin kerned")
        << QStringLiteral("WenQuanYi Micro Hei") << kernedAndIdeographs << 450;
    QTest::newRow("CJK face, narrow")
        << QStringLiteral("WenQuanYi Micro Hei") << kernedAndIdeographs << 97;
    QTest::newRow("CJK face, odd width")
        << QStringLiteral("WenQuanYi Micro Hei") << kernedAndIdeographs << 201;
    QTest::newRow("Latin face, CJK falls back")
        << QStringLiteral("DejaVu Serif") << kernedAndIdeographs << 333;
}

void MemoLongLinesTest::rows_agree_with_the_layout_in_other_faces() {
    QFETCH(QString, family);
    QFETCH(QByteArray, piece);
    QFETCH(int, width);
    // Replaces the font from init. Where the family is not installed Qt picks another, and since
    // both sides take the memo's font the comparison still holds, but for that other face.
    QFont font(family);
    font.setPixelSize(13);
    memo_->setFont(font);
    memo_->resize(width + memo_->width() - memo_->viewport()->width(), 300);
    const QByteArray line = Repeated(piece);
    memo_->SetText(line + "\r\nshort");
    CompareWithLayout(*memo_, line);
}

void MemoLongLinesTest::an_edit_rewraps_from_its_row_and_keeps_the_rows_before() {
    QByteArray line = Repeated("lorem ipsum dolor sit amet, consectetur adipiscing elit. ");
    memo_->SetText(line);
    MemoLayout& layout = memo_->Layout();
    const qsizetype edit = LineBytes / 2;
    const MemoRow early = layout.RowAt(edit - 2000);
    // Kept to compare after the edit: a row 2000 bytes before it must still have this same layout.
    const auto earlyLayout = layout.Get(early.span);
    const Starts before = ViewRowStarts(*memo_, 0, line.size());

    // Deleting a word can pull the next word back onto the row before.
    memo_->Select(edit, edit + 12);
    Press(*memo_, "Delete");
    // The test's own copy follows the deletion, as the expected rows are laid out from it.
    line.remove(edit, 12);
    QCOMPARE(layout.Get(early.span), earlyLayout);
    const Starts after = ViewRowStarts(*memo_, 0, line.size());
    // Finds the first row start that differs. The form with both ends is needed because the edit
    // can change the number of rows.
    const auto firstChanged =
        std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first;
    QVERIFY(firstChanged != before.end());
    // The rows may differ from slightly before the edit, since the row above can take in a word,
    // but not from far before it.
    QVERIFY(*firstChanged > edit - 200);

    // The rows from the edit on are the layout's, as for text that was never
    // edited.
    const qsizetype rowStart = layout.RowStart(layout.RowAt(edit - 400));
    const qsizetype upTo = ComparedBytes;
    Starts expected =
        LayoutRowStarts(Sample(line.mid(rowStart)), memo_->font(), WrapWidth(*memo_), upTo);
    Starts shown;
    // The starts in after count from the beginning of the text, while the expected ones count from
    // rowStart, so they are shifted and cut to the same range.
    for (const qsizetype start : after)
        if (start >= rowStart && start - rowStart <= upTo)
            shown.push_back(start - rowStart);
    QCOMPARE(shown, expected);
}

void MemoLongLinesTest::caret_keys_and_hit_testing_follow_the_rows() {
    const QByteArray line = Repeated("some words of plain text, and more of them. ");
    memo_->SetText(line + "\r\nnext");
    // 7200 bytes of rows, enough to hold the row that the page down at the end of this test
    // reaches.
    const Starts rows = ViewRowStarts(*memo_, 0, 3 * ComparedBytes);
    const qsizetype second = rows[1], third = rows[2];

    memo_->Select(second, second);
    // Crosses from the second row's start to the space that ends the first row, a single byte.
    Press(*memo_, "Left");
    QCOMPARE(memo_->Selection().caret, second - 1);
    Press(*memo_, "End");
    // Before the space at which the row wraps.
    QCOMPARE(memo_->Selection().caret, second - 1);
    // Leads to 0 and not to second, which shows that the caret before the wrapping space belongs
    // to the first row.
    Press(*memo_, "Home");
    QCOMPARE(memo_->Selection().caret, 0);
    Press(*memo_, "Right, Right, Down, Down");
    // A point just inside the caret's rectangle must map back to the caret's own position, so
    // drawing and hit testing agree.
    QCOMPARE(memo_->Selection().caret,
             memo_->PosAt(QPoint(memo_->CaretRect().x() + 1, memo_->CaretRect().center().y())));
    QVERIFY(memo_->Selection().caret > third && memo_->Selection().caret < rows[3]);
    const qsizetype below = memo_->Selection().caret;
    Press(*memo_, "Shift+Up");
    QCOMPARE(memo_->Selection().anchor, below);
    QVERIFY(memo_->Selection().caret > second && memo_->Selection().caret < third);

    // A click on the third row's start, then a page down keeps the column.
    const QRect thirdRow = memo_->CaretRectAt(third);
    // The click goes to the viewport, whose coordinates the caret rectangle is in.
    QTest::mouseClick(memo_->viewport(), Qt::LeftButton, {}, thirdRow.center());
    QCOMPARE(memo_->Selection().caret, third);
    Press(*memo_, "PgDown");
    const int pageRows =
        (memo_->viewport()->height() - MemoStyle::MarginTop) / memo_->RowHeight() - 1;
    // The third row has index 2 and a page is one row less than fits: with 20 whole rows the caret
    // goes to rows[21].
    QCOMPARE(memo_->Selection().caret, rows[size_t(2 + pageRows)]);
}

void MemoLongLinesTest::text_end_and_start_of_a_long_line() {
    // The piece has 24 bytes, so the line gets 87382 copies, 2097168 bytes, a little over the 2
    // MiB asked for.
    const QByteArray line = Repeated("end of a very long line ", 2 * 1024 * 1024);
    memo_->SetText(line);
    Press(*memo_, "Ctrl+End");
    QCOMPARE(memo_->Selection().caret, line.size());
    QVERIFY(!memo_->CaretRect().isNull());
    MemoLayout& layout = memo_->Layout();
    // The position after the last byte belongs to the last row, so RowAt must accept it.
    const MemoRow last = layout.RowAt(line.size());
    QVERIFY(!layout.Next(last));
    QVERIFY(layout.RowStart(last) > line.size() - 200);

    QTest::keyClicks(memo_.get(), "z");
    QCOMPARE(memo_->TextLength(), line.size() + 1);
    Press(*memo_, "Home, Shift+End");
    QCOMPARE(memo_->Selection().End(), line.size() + 1);
    Press(*memo_, "Up");
    // The row in last was taken before the "z" was typed, so this also needs that letter to have
    // added no row.
    QVERIFY(layout.RowAt(memo_->Selection().caret).span.index == last.span.index - 1);

    Press(*memo_, "Ctrl+Home");
    QCOMPARE(memo_->Selection().caret, 0);
    // A point near the top left corner gives position 0 only if the view has scrolled all the way
    // back.
    QCOMPARE(memo_->PosAt(QPoint(3, 3)), 0);
}

QTEST_MAIN(MemoLongLinesTest)
#include "test_memo_long_lines.moc"
