/*
 * Turns input method events into selection, typing and pre-edit calls on the host, and answers an
 * input method's queries. Both work within the one span that holds the caret: its display text is
 * the surrounding text, and offsets are indexes into it, which DisplayLine converts to and from
 * bytes. The order in an event matters: select the range to replace, type the commit over it, then
 * place the pre-edit at the resulting caret.
 */
#include "document/input/MemoInputMethod.h"

#include "document/input/MemoHost.h"
#include "document/text/DisplayCharset.h"
#include "document/view/MemoLayout.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QWidget>
#include <algorithm>

namespace {

MemoPreedit PreeditOf(const QInputMethodEvent& event, qsizetype pos) {
    MemoPreedit preedit;
    preedit.pos = pos;
    preedit.text = event.preeditString();
    // Without a Cursor attribute the cursor stands behind the whole pre-edit text.
    preedit.cursor = int(preedit.text.size());
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preedit.cursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                preedit.formats.append({attribute.start, attribute.length, format});
        }
    }
    return preedit;
}

} // namespace

void HandleInputMethod(MemoHost& memo, const QInputMethodEvent& event) {
    const MemoSelection selection = memo.Selection();
    if (event.replacementLength() > 0 && selection.Empty()) {
        const auto layout = memo.Layout().At(selection.caret);
        const DisplayLine& display = layout->Display();
        const int caret = display.IndexOf(selection.caret - layout->Span().start);
        // An input method may send any offsets; they are clamped without overflow.
        const qint64 size = display.Text().size();
        // With the caret at index 5, a start of -3 and a length of 3 select indexes 2 to 5, which
        // the commit then replaces.
        const int from = int(std::clamp<qint64>(qint64(caret) + event.replacementStart(), 0, size));
        const int to = int(std::clamp<qint64>(qint64(from) + event.replacementLength(), 0, size));
        memo.Select(layout->Span().start + display.ByteAt(from),
                    layout->Span().start + display.ByteAt(to));
    }
    // An empty commit is still typed when a range was to be replaced, since typing nothing over
    // the range is what removes it.
    if (!event.commitString().isEmpty() || event.replacementLength() > 0)
        memo.TypeText(DisplayCharset::EncodeForDocument(event.commitString()));
    // The selection is read again, since typing may have moved the caret.
    memo.SetPreedit(PreeditOf(event, memo.Selection().caret));
}

QVariant QueryInputMethod(MemoHost& memo, Qt::InputMethodQuery query) {
    const MemoSelection selection = memo.Selection();
    const auto layout = memo.Layout().At(selection.caret);
    const DisplayLine& display = layout->Display();
    const qsizetype spanStart = layout->Span().start;
    const auto indexOf = [&](qsizetype pos) {
        // An end of the selection outside the caret's span is reported at the nearer edge: with a
        // span of bytes 100 to 200 and the anchor at 40, the index is that of byte 100.
        return display.IndexOf(std::clamp(pos, spanStart, layout->Span().end) - spanStart);
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return memo.Widget().font();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // CaretRect is in viewport coordinates; the input method expects the widget's.
        return QRectF(memo.CaretRect().translated(memo.Viewport().pos()));
    case Qt::ImCursorPosition:
        return indexOf(selection.caret);
    case Qt::ImAnchorPosition:
        return indexOf(selection.anchor);
    case Qt::ImSurroundingText:
        return display.Text();
    case Qt::ImCurrentSelection: {
        const int from = indexOf(selection.Start());
        return display.Text().mid(from, indexOf(selection.End()) - from);
    }
    case Qt::ImAbsolutePosition:
        return qlonglong(selection.caret);
    default:
        return {};
    }
}
