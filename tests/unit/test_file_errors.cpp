/*
 * Checks how system error texts are trimmed and built into messages for a failed open or create,
 * without touching a file.
 */
#include "document/files/FileErrors.h"

#include <QTest>
#include <cerrno>

class FileErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void trims_only_what_ends_the_text_data();
    void trims_only_what_ends_the_text();
    void messages_hold_the_full_path_and_the_system_text();
};

void FileErrorsTest::trims_only_what_ends_the_text_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("full stop and line break")
        << QByteArray("No such file.\r\n") << QByteArray("No such file");
    // Trimming goes on through mixed stops, blanks and control bytes.
    QTest::newRow("stops, blanks, controls") << QByteArray("x. .\t\x01.") << QByteArray("x");
    QTest::newRow("middle and start kept") << QByteArray(" a. b") << QByteArray(" a. b");
    // Where char is signed these bytes are negative, so a plain comparison with the blank would
    // take them for controls.
    QTest::newRow("high bytes kept")
        << QByteArray("\xe2\x80\xa6\xa0.") << QByteArray("\xe2\x80\xa6\xa0");
    QTest::newRow("nothing left") << QByteArray(" .. ") << QByteArray();
}

void FileErrorsTest::trims_only_what_ends_the_text() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    QCOMPARE(TrimmedSystemText(text), trimmed);
}

void FileErrorsTest::messages_hold_the_full_path_and_the_system_text() {
    QCOMPARE(OpenErrorMessage("/a//b/./c/../d.txt", ENOENT),
             QStringLiteral("Cannot open file \"/a/b/d.txt\". No such file or directory"));
    // The "%1" in the path must survive: a later arg() call would put the system text there.
    QCOMPARE(CreateErrorMessage("/x/%1 \"y\"", EACCES),
             QStringLiteral("Cannot create file \"/x/%1 \"y\"\". Permission denied"));
}

QTEST_APPLESS_MAIN(FileErrorsTest)
#include "test_file_errors.moc"
