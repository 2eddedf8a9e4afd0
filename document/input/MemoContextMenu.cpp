#include "document/input/MemoContextMenu.h"

#include "document/TMemo.h"

#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <functional>

namespace {

void AddEntry(QMenu& menu, TMemo& memo, const QString& text, const QKeySequence& keys, bool enabled,
              std::function<void(TMemo&)> act) {
    QString label = text;
    if (!keys.isEmpty())
        label += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
    QAction* action = menu.addAction(label);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &memo,
                     [memo = QPointer<TMemo>(&memo), act = std::move(act)] {
                         if (memo)
                             memo->Guarded([&] { act(*memo); });
                     });
}

} // namespace

void ShowMemoContextMenu(TMemo& memo, QPoint globalPos) {
    QMenu menu(&memo);
    const bool selected = !memo.Selection().Empty();
    AddEntry(menu, memo, TMemo::tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), memo.CanUndo(),
             [](TMemo& m) { m.Undo(); });
    AddEntry(menu, memo, TMemo::tr("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
             memo.CanRedo(), [](TMemo& m) { m.Redo(); });
    menu.addSeparator();
    AddEntry(menu, memo, TMemo::tr("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), selected,
             [](TMemo& m) { m.CutToClipboard(); });
    AddEntry(menu, memo, TMemo::tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), selected,
             [](TMemo& m) { m.CopyToClipboard(); });
    AddEntry(menu, memo, TMemo::tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), memo.CanPaste(),
             [](TMemo& m) { m.PasteFromClipboard(); });
    AddEntry(menu, memo, TMemo::tr("&Delete"), QKeySequence(Qt::Key_Delete), selected,
             [](TMemo& m) { m.DeleteSelection(); });
    menu.addSeparator();
    const bool all = memo.Selection().Start() == 0 && memo.Selection().End() == memo.TextLength();
    AddEntry(menu, memo, TMemo::tr("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A),
             memo.TextLength() > 0 && !all, [](TMemo& m) { m.SelectAll(); });
    menu.exec(globalPos);
}
