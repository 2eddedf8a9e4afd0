#include "document/input/MemoContextMenu.h"

#include "document/input/MemoHost.h"
#include "document/text/TextBuffer.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <functional>

namespace {

// The entries keep the text area's own translation context.
QString Label(const char* text) {
    return QCoreApplication::translate("TMemo", text);
}

void AddEntry(QMenu& menu, MemoHost& memo, const QString& text, const QKeySequence& keys,
              bool enabled, std::function<void(MemoHost&)> act) {
    QString label = text;
    if (!keys.isEmpty())
        label += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
    QAction* action = menu.addAction(label);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &memo.Widget(),
                     [widget = QPointer<QWidget>(&memo.Widget()), &memo, act = std::move(act)] {
                         if (widget)
                             memo.Guarded([&] { act(memo); });
                     });
}

} // namespace

void ShowMemoContextMenu(MemoHost& memo, QPoint globalPos) {
    QMenu menu(&memo.Widget());
    const bool selected = !memo.Selection().Empty();
    const qsizetype length = memo.Buffer().Size();
    AddEntry(menu, memo, Label("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), memo.CanUndo(),
             [](MemoHost& m) { m.Undo(); });
    AddEntry(menu, memo, Label("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
             memo.CanRedo(), [](MemoHost& m) { m.Redo(); });
    menu.addSeparator();
    AddEntry(menu, memo, Label("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), selected,
             [](MemoHost& m) { m.CutToClipboard(); });
    AddEntry(menu, memo, Label("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), selected,
             [](MemoHost& m) { m.CopyToClipboard(); });
    AddEntry(menu, memo, Label("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), memo.CanPaste(),
             [](MemoHost& m) { m.PasteFromClipboard(); });
    AddEntry(menu, memo, Label("&Delete"), QKeySequence(Qt::Key_Delete), selected,
             [](MemoHost& m) { m.DeleteSelection(); });
    menu.addSeparator();
    const bool all = memo.Selection().Start() == 0 && memo.Selection().End() == length;
    AddEntry(menu, memo, Label("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A),
             length > 0 && !all, [](MemoHost& m) { m.SelectAll(); });
    menu.exec(globalPos);
}
