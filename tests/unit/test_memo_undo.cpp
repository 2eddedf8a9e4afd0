// Undo and redo of the document's edits where memory runs out.

#include "document/Exceptions.h"
#include "document/text/MemoDocument.h"
#include "document/text/MemoUndo.h"
#include "zero_terabyte.h"

#include <QTest>
#include <QUndoStack>

#if defined(__SANITIZE_ADDRESS__)
// The test is about a refused allocation: under AddressSanitizer it should
// fail as malloc does, not stop the program.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

class TestMemoUndo : public QObject {
    Q_OBJECT
private slots:
    // Undoing the deletion of a terabyte needs the terabyte back, which the
    // system refuses: the text, the selection and the history stay as they
    // were, and the edits after it still undo and redo.
    void failedUndoChangesNothing() {
        const ZeroTerabyte zeros;
        if (!zeros.Data()) {
            QSKIP("no refused terabyte here (no address space, or vm.overcommit_memory = 1)");
        }
        MemoDocument document;
        document.Assign(document.Buffer().Index("ab\r\ncd"));
        QUndoStack history;
        const QByteArray removed =
            QByteArray::fromRawData(zeros.Data(), qsizetype(ZeroTerabyte::Size));
        history.push(new MemoEditCommand(document, MemoEditCommand::Kind::Other, 2, removed, {},
                                         MemoSelection{2, 2}));
        document.Select(0, 0);
        document.Replace(0, 0, "x");
        history.push(new MemoEditCommand(document, MemoEditCommand::Kind::Typing, 0, {}, "x",
                                         MemoSelection{0, 0}));
        history.undo();
        QCOMPARE(document.Contiguous(), QByteArrayView("ab\r\ncd"));
        document.Select(1, 4);

        QVERIFY_THROWS_EXCEPTION(EOutOfMemory, history.undo());
        QCOMPARE(document.Contiguous(), QByteArrayView("ab\r\ncd"));
        QCOMPARE(document.Buffer().LineCount(), 2);
        QCOMPARE(document.Selection(), (MemoSelection{1, 4}));
        QCOMPARE(history.index(), 1);
        history.redo();
        QCOMPARE(document.Contiguous(), QByteArrayView("xab\r\ncd"));
        history.undo();
        QCOMPARE(document.Contiguous(), QByteArrayView("ab\r\ncd"));
    }
};

QTEST_GUILESS_MAIN(TestMemoUndo)
#include "test_memo_undo.moc"
