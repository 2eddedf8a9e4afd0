#include "controls/MenuLevel.h"

#include "controls/AccessKeys.h"

#include <QAction>
#include <QWidget>

namespace {
void ApplyAccessKeys(const QList<QAction*>& actions) {
    QList<MenuCaption> items;
    for (const QAction* action : actions)
        items.append(
            {action->isSeparator() ? QStringLiteral("-") : action->text(), action->isVisible()});
    const QStringList captions = AssignAccessKeys(items);
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (!actions[i]->isSeparator() && actions[i]->text() != captions[i])
            actions[i]->setText(captions[i]);
}

// Shows a separator only between visible items, and of several in a row only
// the last; it is a line alone, its stored caption "-" is not drawn.
void TidySeparators(const QList<QAction*>& actions) {
    QAction* pending = nullptr;
    bool itemBefore = false;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            if (!action->text().isEmpty())
                action->setText(QString());
            if (pending)
                pending->setVisible(false);
            pending = action;
        } else if (action->isVisible()) {
            if (pending)
                pending->setVisible(itemBefore);
            pending = nullptr;
            itemBefore = true;
        }
    }
    if (pending)
        pending->setVisible(false);
}
} // namespace

void RefreshMenuLevel(QWidget* level) {
    const QList<QAction*> actions = level->actions();
    ApplyAccessKeys(actions);
    TidySeparators(actions);
}
