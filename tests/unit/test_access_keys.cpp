// Access keys of one menu level, and how a real menu level gets them.
#include "controls/AccessKeys.h"
#include "controls/MenuLevel.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {
// Items given as captions; a caption starting with "!" is an invisible item.
QList<MenuCaption> Items(const QStringList& captions) {
    // Checks AssignAccessKeys on plain caption lists and RefreshMenuLevel on real Qt menus. Each
    // row of assignment_data holds captions and the captions expected back, with "&" before the
    // key's letter; assignment turns them into menu items, compares, and then feeds the result in
    // again. The menu test builds a bar with two menus, refreshes each level by itself and reads
    // the shown items back through Visible.
    QList<MenuCaption> items;
    for (const QString& caption : captions) {
        // "!Nový" becomes the caption "Nový" with its visible flag off.
        const bool hidden = caption.startsWith(u'!');
        items.append({hidden ? caption.mid(1) : caption, !hidden});
    }
    return items;
}

QStringList Visible(const QList<QAction*>& actions) {
    QStringList shown;
    for (const QAction* action : actions)
        if (action->isVisible())
            shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // A separator is written as "-" whatever text it carries, so one list shows both the order and
    // the separators.
    return shown;
}

QStringList AllCandidates() {
    QStringList captions;
    // Ten digits and 26 letters give 36 one-character captions, each with a single possible key.
    for (const QChar c : QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        captions.append(QString(c));
    return captions;
}
} // namespace

class AccessKeys : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this first and then runs assignment once for each row.
    void assignment_data() {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* name, QStringList in, QStringList out) {
            QTest::newRow(name) << in << out;
        };
        row("menu bar keeps its marks", {"&Soubor", "&Editace"}, {"&Soubor", "&Editace"});
        row("Soubor: first letters", {"Nový", "Otevřít", "Uložit", "-", "Konec"},
            {"&Nový", "&Otevřít", "&Uložit", "-", "&Konec"});
        row("Editace: taken V moves to l", {"Kopírovat", "Vyjmout", "Vložit"},
            {"&Kopírovat", "&Vyjmout", "V&ložit"});
        row("kept mark inside the caption", {"Ne&w", "Nic"}, {"Ne&w", "&Nic"});
        row("lower-case mark uses the upper-case key", {"&soubor", "S"}, {"&soubor", "S"});
        row("mark on an accented letter stays and uses no key", {"Ulo&žit", "Uložit", "Žal"},
            {"Ulo&žit", "&Uložit", "Ž&al"});
        // The mark on "ý" stays but claims nothing, so Y is still free for the next item.
        row("non-candidate mark is not given a second key", {"&ý", "Y"}, {"&ý", "&Y"});
        row("last mark counts", {"&A&B", "B", "A"}, {"&A&B", "B", "&A"});
        row("colliding mark is removed, then a free letter", {"&Kopírovat", "&Konec"},
            {"&Kopírovat", "K&onec"});
        // In "A&&&X&k" the pair is literal and the last mark, K, is taken, so both marks go. The
        // item then gets X, because the retry gives A to the last caption, which has no other
        // letter.
        row("collision removes every mark, keeps literal ampersands", {"&K", "A&&&X&k", "A"},
            {"&K", "A&&&Xk", "&A"});
        row("&& is a literal ampersand", {"A&&B", "&&C", "&&&D"}, {"&A&&B", "&&&C", "&&&D"});
        row("&& after a mark", {"&A&&B"}, {"&A&&B"});
        row("lone trailing ampersand", {"X&"}, {"&X&"});
        row("digits are candidates, first", {"1. soubor", "2. soubor"},
            {"&1. soubor", "&2. soubor"});
        row("accented letters, spaces and punctuation are passed over", {"Ýž ,.o"}, {"Ýž ,.&o"});
        row("no candidate at all", {"ýžá", "…", "+-"}, {"ýžá", "…", "+-"});
        row("separators and empty captions are skipped", {"-", "", "-", "Konec"},
            {"-", "", "-", "&Konec"});
        row("invisible items are skipped and take no key", {"!Nový", "Nic", "!&Ano", "A"},
            {"Nový", "&Nic", "&Ano", "&A"});
        row("retry: the item that failed goes first", {"AB", "A"}, {"A&B", "&A"});
        // In the first pass AB takes A and BC takes B, so "A" and "B" fail. With those two placed
        // first, BC moves on to C and AB finds nothing left.
        row("retry: failed items first in menu order", {"AB", "A", "BC", "B"},
            {"AB", "&A", "B&C", "&B"});
        // The first pass gives keys to AB and B, the retry to A and AB. Both place two, so the
        // earlier result stands.
        row("retry: best pass wins, earliest on a tie", {"AB", "A", "B"}, {"&AB", "A", "&B"});
        row("retry starts from the kept marks", {"&B", "BA", "A"}, {"&B", "B&A", "A"});
        row("retry after a collision", {"&K", "&KO", "O"}, {"&K", "K&O", "O"});
        QStringList full = AllCandidates();
        QStringList marked;
        for (const QString& c : full)
            marked.append(u'&' + c);
        row("every candidate used once, then none is left", full + QStringList{"Ano"},
            marked + QStringList{"Ano"});
    }
    void assignment() {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, expected);
        const QStringList result = AssignAccessKeys(Items(captions));
        QCOMPARE(result, expected);
        // The keys are in place afterwards: assigning again changes nothing.
        QList<MenuCaption> again = Items(captions);
        // Only the caption is replaced. The visible flag must come from the original captions,
        // since the results no longer carry the "!".
        for (qsizetype i = 0; i < again.size(); ++i)
            again[i].caption = result[i];
        QCOMPARE(AssignAccessKeys(again), expected);
    }

    void menuLevelsGetKeysAndTidySeparators() {
        QMenuBar bar;
        QMenu* file = bar.addMenu(QStringLiteral("&Soubor"));
        QMenu* edit = bar.addMenu(QStringLiteral("Editace"));
        file->addSeparator();
        for (const char* caption : {"Nový", "Otevřít"})
            file->addAction(QString::fromUtf8(caption));
        // This separator has a text of its own, which the refresh must clear; the loop over the
        // file menu's actions below checks that.
        file->addSeparator()->setText(QStringLiteral("-"));
        file->addSeparator();
        file->addAction(QStringLiteral("Konec"));
        QAction* hidden = file->addAction(QStringLiteral("Skryto"));
        file->addSeparator();
        // With "Skryto" hidden, the separator after it becomes the last thing in the menu and must
        // disappear too.
        hidden->setVisible(false);
        edit->addAction(QStringLiteral("Editace"));

        RefreshMenuLevel(&bar);
        RefreshMenuLevel(file);
        RefreshMenuLevel(edit);
        // "Editace" gets E here and again inside its own menu: keys are unique within one level
        // only.
        QCOMPARE(Visible(bar.actions()), (QStringList{"&Soubor", "&Editace"}));
        QCOMPARE(Visible(file->actions()), (QStringList{"&Nový", "&Otevřít", "-", "&Konec"}));
        QCOMPARE(hidden->text(), QStringLiteral("Skryto"));
        QCOMPARE(Visible(edit->actions()), QStringList{"&Editace"});
        for (const QAction* action : file->actions())
            if (action->isSeparator())
                QVERIFY(action->text().isEmpty());

        // Items shown again bring back the separator after them.
        hidden->setVisible(true);
        file->addAction(QStringLiteral("Nakonec"));
        RefreshMenuLevel(file);
        // "Nový" already holds N, so "Nakonec" takes its second letter. The separator that was
        // last now stands between two shown items and is visible again.
        QCOMPARE(Visible(file->actions()),
                 (QStringList{"&Nový", "&Otevřít", "-", "&Konec", "&Skryto", "-", "N&akonec"}));
    }
};

// The menus are widgets and need the application object that QTEST_MAIN creates before the tests
// run.
QTEST_MAIN(AccessKeys)
#include "test_access_keys.moc"
