#include "document/input/MemoContextMenu.h"

#include "document/input/MemoHost.h"
#include "document/text/TextBuffer.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <functional>

namespace {

// The entries are those of Qt's own text edit menu, under its translation
// context, so that they read as Qt's translation for the desktop's language
// gives them.
QString Label(const char* text) {
    return QCoreApplication::translate("QWidgetTextControl", text);
}

// The key is the action's shortcut, which the menu shows in a column of its
// own and a screen reader reads apart from the name. It is active only while
// the menu has the focus; the text area's own keys do the same.
void AddEntry(QMenu& menu, MemoHost& memo, const QString& text, const QKeySequence& keys,
              bool enabled, std::function<void(MemoHost&)> act) {
    QAction* action = menu.addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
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
    AddEntry(menu, memo, Label("Delete"), QKeySequence(Qt::Key_Delete), selected,
             [](MemoHost& m) { m.DeleteSelection(); });
    menu.addSeparator();
    const bool all = memo.Selection().Start() == 0 && memo.Selection().End() == length;
    AddEntry(menu, memo, Label("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
             length > 0 && !all, [](MemoHost& m) { m.SelectAll(); });
    menu.exec(globalPos);
}
