#include "document/view/MemoRunTable.h"

#include <QString>
#include <QTest>

namespace {

// Texts of 1 to 40 units, of letters and of units past the BMP, each made
// from its number alone.
QString TextOf(int number) {
    QString text;
    const int length = 1 + number % 40;
    for (int i = 0; i < length; ++i) {
        const char32_t code = (number + i) % 3 == 0 ? U'😀' + char32_t((number * 7 + i) % 64)
                                                    : U'a' + char32_t((number * 13 + i) % 26);
        text += QString::fromUcs4(&code, 1);
    }
    return text + QString::number(number);
}

} // namespace

class MemoRunTableTest : public QObject {
    Q_OBJECT
private slots:
    // Through many growths, short texts held in their slots and long ones
    // apart, and texts that begin alike or differ in length alone.
    void finds_each_run_it_holds_and_no_other() {
        MemoRunTable<int> table;
        constexpr int Count = 20000;
        for (int i = 0; i < Count; ++i)
            table.Insert(TextOf(i), i);
        table.Insert(QStringLiteral("x"), -1);
        table.Insert(QStringLiteral("xx"), -2);
        for (int i = 0; i < Count; ++i) {
            const int* found = table.Find(TextOf(i));
            QVERIFY2(found && *found == i, qPrintable(TextOf(i)));
        }
        QCOMPARE(*table.Find(QStringLiteral("x")), -1);
        QCOMPARE(*table.Find(QStringLiteral("xx")), -2);
        for (const QString& missing :
             {QStringLiteral("xxx"), TextOf(Count), TextOf(7).chopped(1), TextOf(41) + u'a'})
            QVERIFY2(!table.Find(missing), qPrintable(missing));
    }
};

QTEST_GUILESS_MAIN(MemoRunTableTest)
#include "test_memo_run_table.moc"
