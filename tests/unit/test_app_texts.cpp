// Texts the application shell computes: the title, the error box's full
// stop, and the start-up failure report.
#include "app/ErrorText.h"
#include "app/Title.h"
#include "document/Exceptions.h"

#include <QTest>

// Compares the computed texts with exact expected strings, so a changed space or line break fails
// a test. The slots with a _data partner run once per row of its table; the others each check one
// case, such as a length limit or a raised exception. The tests share no state and can run in any
// order. QTEST_APPLESS_MAIN runs them without an application object.
class AppTexts : public QObject {
    Q_OBJECT
private slots:
    void title_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("title");
        // The title is the last part of the path up to its first dot, with the first character
        // kept as it is and the rest put in lower case: "EDITOR.EXE" gives "Editor".
        QTest::newRow("upper case name") << QByteArray("/opt/Tools/EDITOR.EXE") << "Editor";
        QTest::newRow("only the first dot") << QByteArray("/opt/notes.old.exe") << "notes";
        QTest::newRow("no dot") << QByteArray("/usr/bin/NoteBook2") << "Notebook2";
        // Nothing stands before the first dot, so the title is empty.
        QTest::newRow("leading dot") << QByteArray("/usr/bin/.hidden") << "";
        QTest::newRow("no folder") << QByteArray("pero") << "pero";
        QTest::newRow("dot in a folder only") << QByteArray("/a.b/Pero") << "Pero";
        QTest::newRow("first letter keeps lower case") << QByteArray("/x/pERO") << "pero";
        // Lower-casing works on decoded characters, not bytes; the accented capitals change as
        // well.
        QTest::newRow("non-ASCII") << QByteArray("/x/ŽLUŤOUČKÝ") << "Žluťoučký";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void title() {
        QFETCH(QByteArray, path);
        QFETCH(QString, title);
        QCOMPARE(TitleFromModulePath(path), title);
    }

    void titleOfLongPathUsesFirst255Bytes() {
        // The path has 306 bytes. Its first 255 are the slash and 254 letters, so the second slash
        // and "Name" are cut off before the last part is looked for.
        const QByteArray path = "/" + QByteArray(300, 'a') + "/Name";
        QCOMPARE(TitleFromModulePath(path), QString(254, u'a'));
    }

    // The rows fit one rule: a full stop is added when the last character's code is above that of
    // "." itself, 46. So "-" (45), "," and ")" get none, while "/" (47), ":" and "?" do. An empty
    // message stays empty.
    void errorBoxFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letter") << "Out of memory"
                                << "Out of memory.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("closing parenthesis") << "(x)"
                                             << "(x)";
        QTest::newRow("exclamation mark") << "Stop!"
                                          << "Stop!";
        QTest::newRow("question mark") << "Why?"
                                       << "Why?.";
        QTest::newRow("colon") << "see:"
                               << "see:.";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("space") << "trailing "
                               << "trailing ";
        QTest::newRow("line break") << "line\n"
                                    << "line\n";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("quote") << "file \"x\""
                               << "file \"x\"";
        QTest::newRow("accented letter") << "hotovo ž"
                                         << "hotovo ž.";
    }
    void errorBoxFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void startupFailureText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The message follows the same full stop rule as in the error box, and each of the two
        // lines ends in CR LF.
        QTest::newRow("gets a full stop") << "Resource TForm1 not found"
                                          << "Exception EResNotFound in module pero at "
                                             "0001A2B0.\r\nResource TForm1 not found.\r\n";
        QTest::newRow("keeps its full stop")
            << "Done."
            << "Exception EResNotFound in module pero at 0001A2B0.\r\nDone.\r\n";
        QTest::newRow("question mark gets one too")
            << "Why?"
            << "Exception EResNotFound in module pero at 0001A2B0.\r\nWhy?.\r\n";
        // No full stop is added to an empty message, but its line break remains, so the text ends
        // in two.
        QTest::newRow("empty message")
            << ""
            << "Exception EResNotFound in module pero at 0001A2B0.\r\n\r\n";
        // The message must go in as plain text; if it were scanned for place markers after
        // insertion, its "%1" would be replaced.
        QTest::newRow("placeholders in the message stay")
            << "%1 %2"
            << "Exception EResNotFound in module pero at 0001A2B0.\r\n%1 %2.\r\n";
    }
    void startupFailureText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        // The offset is shown as eight upper-case hexadecimal digits with leading zeros: 0x1a2b0
        // becomes 0001A2B0.
        const CodeLocation where{QStringLiteral("pero"), 0x1a2b0};
        QCOMPARE(StartupFailureText(QStringLiteral("EResNotFound"), where, message), text);
    }

    void startupFailureTextIsLimited() {
        const QString text = StartupFailureText("Exception", {"pero", 0}, QString(5000, u'x'));
        // The whole report is cut to 1023 characters, heading included, not the message alone.
        QCOMPARE(text.size(), 1023);
    }

    void raisedFailureNamesItsClassAndModule() {
        try {
            Raise<EResNotFound>(QStringLiteral("Resource TForm1 not found"));
        } catch (const Exception& failure) {
            QCOMPARE(failure.ClassName(), QStringLiteral("EResNotFound"));
            QCOMPARE(failure.Message(), QStringLiteral("Resource TForm1 not found"));
            const CodeLocation where = LocateCode(failure.Address());
            // This is the name of the test program itself, so renaming its build target breaks the
            // comparison.
            QCOMPARE(where.module, QStringLiteral("test_app_texts"));
            QVERIFY(where.offset != 0);
            // Returning from the handler skips the QFAIL below, which is reached only when Raise
            // comes back without throwing.
            return;
        }
        QFAIL("nothing was raised");
    }

    void outOfMemoryHasItsMessage() {
        const EOutOfMemory failure;
        QCOMPARE(failure.Message(), QStringLiteral("Out of memory"));
        // Handlers that catch EHeapException must also get this failure; the cast gives null if
        // the class stops deriving from it.
        QVERIFY(dynamic_cast<const EHeapException*>(&failure));
    }
};

QTEST_APPLESS_MAIN(AppTexts)
#include "test_app_texts.moc"
