#pragma once

#include "document/TMemo.h"
#include "document/view/MemoStyle.h"

#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <memory>

// A shown, focused text area and a notation for its state: the text with
// '|' at the caret and '^' at the anchor of a selection.
namespace memo_test {

struct Marked {
    QByteArray text;
    qsizetype anchor = -1;
    qsizetype caret = 0;
};

inline Marked Parse(const QByteArray& marked) {
    Marked result;
    for (const char c : marked) {
        if (c == '|')
            result.caret = result.text.size();
        else if (c == '^')
            result.anchor = result.text.size();
        else
            result.text += c;
    }
    if (result.anchor < 0)
        result.anchor = result.caret;
    return result;
}

inline QByteArray Show(const TMemo& memo) {
    QByteArray text = memo.Buffer().Slice(0, memo.TextLength());
    const MemoSelection selection = memo.Selection();
    const bool hasAnchor = selection.anchor != selection.caret;
    // Insert from the back so that earlier offsets stay valid.
    if (hasAnchor && selection.anchor > selection.caret)
        text.insert(selection.anchor, '^');
    text.insert(selection.caret, '|');
    if (hasAnchor && selection.anchor < selection.caret)
        text.insert(selection.anchor, '^');
    return text;
}

inline std::unique_ptr<TMemo> ShownMemo(QSize size = {400, 300}) {
    auto memo = std::make_unique<TMemo>();
    memo->resize(size);
    memo->show();
    QApplication::setActiveWindow(memo.get());
    memo->setFocus();
    if (!QTest::qWaitForWindowExposed(memo.get()))
        qWarning("text area not exposed");
    return memo;
}

// Sizes the text area so that it shows `rows` whole rows and `spare` pixels of
// one more, in rows of its own height, whatever the font; a negative spare is
// that many pixels short of one more row. False when the size did not take.
inline bool FitRows(TMemo& memo, int rows, int spare) {
    const int part = spare >= 0 ? spare : memo.RowHeight() + spare;
    const int height = MemoStyle::MarginTop + rows * memo.RowHeight() + part;
    memo.resize(memo.width(), height + memo.height() - memo.viewport()->height());
    return QTest::qWaitFor([&] { return memo.viewport()->height() == height; });
}

// The cases of FitRows' spare pixels below the last whole row.
inline void SpareRowPixels() {
    QTest::addColumn<int>("spare");
    QTest::newRow("whole rows") << 0;
    QTest::newRow("one pixel of another row") << 1;
    QTest::newRow("five pixels of another row") << 5;
    QTest::newRow("another row but one pixel") << -1;
}

inline void Load(TMemo& memo, const QByteArray& marked) {
    const Marked state = Parse(marked);
    memo.SetText(state.text);
    memo.Select(state.anchor, state.caret);
}

// Presses keys written as in a key sequence: "Ctrl+Shift+Home, Left".
inline void Press(TMemo& memo, const QString& keys) {
    const QKeySequence sequence = QKeySequence::fromString(keys);
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        QTest::keyClick(&memo, combination.key(), combination.keyboardModifiers());
    }
}

} // namespace memo_test
