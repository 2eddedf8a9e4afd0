/*
 * Checks TextBuffer by applying the same edits to it and to a plain std::string, then comparing
 * every byte, line start and line end with values worked out from the string. EditSource draws the
 * edits from a seed, RandomStep applies one to both sides and Mismatch reports the first
 * difference, which several tests reuse. Other tests pin what a comparison of text cannot show:
 * which storage a piece points to, how much memory is in use, that bad positions assert, and that
 * a refused allocation leaves the text as it was. Each test builds its own buffer, so none depends
 * on another having run.
 */
#include "document/Exceptions.h"
#include "document/files/LineBreaks.h"
#include "document/text/TextBuffer.h"
#include "zero_terabyte.h"

#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// One test is about a refused allocation: under AddressSanitizer it should
// fail as malloc does, not stop the program.
extern "C" const char* __asan_default_options() {
    // With null returned, the refusal can surface as the EOutOfMemory that
    // failedAllocationChangesNothing expects.
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Recomputes the starts from nothing, as the reference for the buffer's index. Only CR followed by
// LF ends a line, a lone CR or LF is ordinary text: "a\r\nb" gives 0 and 3, "a\rb" gives just 0.
// An empty text still has one line, and a text ending in a pair has a last start equal to its
// size.
std::vector<qsizetype> LineStartsOf(const std::string& text) {
    std::vector<qsizetype> starts{0};
    // Starts at 1 because each step looks back one byte; texts of zero or one byte skip the loop.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i - 1] == '\r' && text[i] == '\n') {
            starts.push_back(qsizetype(i + 1));
        }
    }
    return starts;
}

// Mostly line-break bytes, so that pairs are made and broken all the time.
class EditSource {
public:
    // Equal seeds give equal sequences of draws with the same standard library, which is what
    // makes a failing run repeatable.
    explicit EditSource(quint64 seed) : random_(seed) {}

    // Uniform over 0 to bound - 1. The bound must be at least 1, so callers that may hold an empty
    // text pass size + 1.
    qsizetype Below(qsizetype bound) {
        return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random_);
    }
    bool Chance(int percent) { return Below(100) < percent; }

    // Never zero. Of 20 draws, 15 give 1 to 4 bytes, 4 give up to 200 and one gives up to 5000, so
    // small edits dominate but some span many small blocks.
    qsizetype Length() {
        const int kind = int(Below(20));
        return kind < 15 ? 1 + Below(4) : kind < 19 ? 1 + Below(200) : 1 + Below(5000);
    }

    // About four bytes in ten are CR, four are LF, and the rest take any value, NUL included. A
    // length of zero gives an empty string.
    std::string Bytes(qsizetype length) {
        std::string bytes(size_t(length), '\0');
        for (char& byte : bytes) {
            const int kind = int(Below(10));
            byte = kind < 4 ? '\r' : kind < 8 ? '\n' : char(Below(256));
        }
        return bytes;
    }

private:
    // Every draw advances this one generator, and Mismatch draws from it too. Adding or removing a
    // draw anywhere therefore changes all the steps that follow for a given seed.
    std::mt19937_64 random_;
};

// What differs between the buffer and the model, or an empty string.
std::string Mismatch(TextBuffer& buffer, const std::string& model, EditSource& source,
                     bool contiguous) {
    // The size is compared first, because the checks below use positions of the model on the
    // buffer and would run past its end if it were shorter.
    const qsizetype size = qsizetype(model.size());
    if (buffer.Size() != size) {
        return "size " + std::to_string(buffer.Size()) + " != " + std::to_string(size);
    }
    for (qsizetype i = 0; i < size; ++i) {
        if (buffer.At(i) != model[size_t(i)]) {
            return "byte at " + std::to_string(i);
        }
    }
    const std::vector<qsizetype> starts = LineStartsOf(model);
    if (buffer.LineCount() != qsizetype(starts.size())) {
        return "line count " + std::to_string(buffer.LineCount()) +
               " != " + std::to_string(starts.size());
    }
    for (size_t line = 0; line < starts.size(); ++line) {
        // A line's end leaves out its two break bytes, and the last line runs to the end of the
        // text. For "a\r\nb" the lines are 0 to 1 and 3 to 4.
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 2 : size;
        if (buffer.LineStart(qsizetype(line)) != starts[line] ||
            buffer.LineEnd(qsizetype(line)) != end) {
            return "line " + std::to_string(line);
        }
    }
    size_t line = 0;
    for (qsizetype pos = 0; pos <= size; ++pos) {
        while (line + 1 < starts.size() && starts[line + 1] <= pos) {
            ++line;
        }
        if (buffer.LineOf(pos) != qsizetype(line)) {
            return "line of " + std::to_string(pos);
        }
    }
    // Three random reads, which may be empty or start at the very end. Slice and Range must agree
    // with the model; scratch has to outlive the view, since Range may have put the bytes there.
    for (int i = 0; i < 3; ++i) {
        QByteArray scratch;
        const qsizetype pos = source.Below(size + 1);
        const qsizetype length = source.Below(size - pos + 1);
        const QByteArrayView wanted(model.data() + pos, length);
        if (buffer.Slice(pos, length) != wanted || buffer.Range(pos, length, scratch) != wanted) {
            return "read of " + std::to_string(pos) + "+" + std::to_string(length);
        }
    }
    // Joined in order, the pieces must give the whole text without gap or overlap, and the result
    // also serves as the argument for Equals.
    QByteArray joined;
    for (const QByteArrayView piece : buffer.Pieces()) {
        joined += piece;
    }
    if (joined != QByteArrayView(model.data(), size) || !buffer.Equals(joined)) {
        return "pieces";
    }
    // Requested only now and then by the random test, so that the steps in between run on a buffer
    // this call has not touched.
    if (contiguous && buffer.Contiguous() != QByteArrayView(model.data(), size)) {
        return "contiguous text";
    }
    return {};
}

// One random step on both; returns what it did.
std::string RandomStep(TextBuffer& buffer, std::string& model, EditSource& source) {
    // Out of 100 draws, 48 insert, 50 erase, one assigns and one clears. An empty text always gets
    // an insert, as the erase below needs at least one byte to pick a position from.
    const qsizetype size = qsizetype(model.size());
    const int kind = int(source.Below(100));
    if (kind < 48 || size == 0) {
        const qsizetype pos = source.Below(size + 1);
        if (size > 0 && source.Chance(10)) {
            // Bytes of the buffer itself, as when text is duplicated.
            const qsizetype from = source.Below(size);
            // Cut to what remains after the start, so that the range stays inside the text.
            const qsizetype length = std::min(source.Length(), size - from);
            QByteArray scratch;
            // The view may point into the buffer's own storage, so Insert has to cope with a
            // source that it is about to change. The model avoids the question by copying with
            // substr first.
            const QByteArrayView bytes = buffer.Range(from, length, scratch);
            model.insert(size_t(pos), model.substr(size_t(from), size_t(length)));
            buffer.Insert(pos, bytes);
            return "insert own " + std::to_string(from) + "+" + std::to_string(length) + " at " +
                   std::to_string(pos);
        }
        const std::string bytes = source.Bytes(source.Length());
        model.insert(size_t(pos), bytes);
        // Replacing zero bytes is an insert, which sends this path through the same comparison as
        // the plain one.
        if (source.Chance(30)) {
            // As a paste is: the blocks may share the bytes.
            buffer.ReplaceSharing(pos, 0, QByteArray(bytes.data(), qsizetype(bytes.size())));
            return "insert shared " + std::to_string(bytes.size()) + " at " + std::to_string(pos);
        }
        buffer.Insert(pos, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        return "insert " + std::to_string(bytes.size()) + " at " + std::to_string(pos);
    }
    if (kind < 98) {
        // The position lies below the size, so at least one byte goes; a length reaching past the
        // end is shortened.
        const qsizetype pos = source.Below(size);
        const qsizetype length = std::min(source.Length(), size - pos);
        model.erase(size_t(pos), size_t(length));
        buffer.Erase(pos, length);
        return "erase " + std::to_string(length) + " at " + std::to_string(pos);
    }
    if (kind < 99) {
        // The length may be zero, so assigning an empty text is covered as well.
        model = source.Bytes(source.Below(3000));
        buffer.Assign(QByteArray(model.data(), qsizetype(model.size())));
        return "assign " + std::to_string(model.size());
    }
    model.clear();
    buffer.Clear();
    return "clear";
}

// Whether the call fails an assertion, run in a child process that the
// failure stops. The child leaves the test's log and crash handling alone:
// the message goes to a pipe, the abort straight to the parent.
bool FailsAnAssertion(const std::function<void()>& call) {
    int out[2];
    // Without a pipe nothing can be observed, and false makes the calling test fail instead of
    // passing unchecked.
    if (pipe(out) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // Qt's default handler writes to standard error, so the assertion's message ends up in the
        // pipe.
        dup2(out[1], STDERR_FILENO);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        // A null handler brings back Qt's default in place of the one the test framework
        // installed.
        qInstallMessageHandler(nullptr);
        // With the default action the abort ends the child by signal, which is what the parent
        // looks for in the exit status.
        std::signal(SIGABRT, SIG_DFL);
        // The abort is expected, so it should leave no core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        call();
        // Reached only if the call returned. _exit skips the exit handlers and buffered output
        // inherited from the parent, and a normal exit makes the result false.
        _exit(0);
    }
    // While the parent held a write end itself, read would never report the end of the pipe and
    // the loop below would hang.
    close(out[1]);
    QByteArray said;
    // Read to the end before waiting: a child with more to say than the pipe holds would block,
    // and the parent would wait for it forever.
    char chunk[512];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, got);
    close(out[0]);
    int status = 0;
    // A failed fork gives -1 and so false. The abort alone is not enough, because an uncaught
    // exception aborts too; the message must name an assertion.
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGABRT && said.contains("ASSERT");
}

} // namespace

class TestTextBuffer : public QObject {
    Q_OBJECT

private slots:
    void matchesModelUnderRandomEdits() {
        std::vector<quint64> seeds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // Beyond the twelve fixed seeds, one new seed per run widens the search; setting the
        // variable to a reported seed repeats that run.
        seeds.push_back(qEnvironmentVariableIsSet("TEXT_BUFFER_SEED")
                            ? qgetenv("TEXT_BUFFER_SEED").toULongLong()
                            : std::random_device{}());
        // Tiny blocks put block edges everywhere, default ones keep one block.
        const qsizetype blockSizes[] = {5, 64, TextBuffer::BlockSize};
        for (quint64 seed : seeds) {
            EditSource source(seed);
            // The seed also picks the block size, so it alone reproduces a failure: seed 1 takes
            // 64, seed 2 the default, seed 3 takes 5.
            TextBuffer buffer(blockSizes[seed % 3]);
            std::string model = source.Bytes(source.Below(2000));
            buffer.Assign(QByteArray(model.data(), qsizetype(model.size())));
            // Each step is followed by a comparison of the whole text, so the texts must stay
            // short. Above 4000 bytes the front 2000 go from both sides in place of a random step.
            for (int step = 0; step < 1500; ++step) {
                // Large texts get more erases than inserts, so they stay small.
                const std::string did = model.size() > 4000
                                            ? (buffer.Erase(0, 2000), model.erase(0, 2000),
                                               std::string("erase 2000 at 0"))
                                            : RandomStep(buffer, model, source);
                // The contiguous text is included at steps 49, 99 and so on.
                const std::string wrong = Mismatch(buffer, model, source, step % 50 == 49);
                // Each arg call fills the lowest markers left, so seed and step take %1 and %2,
                // the two strings %3 and %4, and the block size, given last, takes %5.
                QVERIFY2(
                    wrong.empty(),
                    qPrintable(QStringLiteral("seed %1 (rerun with TEXT_BUFFER_SEED), "
                                              "block size %5, step %2, %3: %4")
                                   .arg(seed)
                                   .arg(step)
                                   .arg(QString::fromStdString(did), QString::fromStdString(wrong))
                                   .arg(blockSizes[seed % 3])));
            }
        }
    }

    // Each row erases at pos, inserts at the same pos, and lists the line starts expected in the
    // text afterwards.
    void lineBreaksAtEditEdges_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("erased");
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QList<int>>("starts");

        QTest::newRow("LF after a CR makes a pair")
            << QByteArray("a\rb") << 2 << 0 << QByteArray("\n") << QByteArray("a\r\nb")
            << QList<int>{0, 3};
        QTest::newRow("CR before an LF makes a pair")
            << QByteArray("a\nb") << 1 << 0 << QByteArray("\r") << QByteArray("a\r\nb")
            << QList<int>{0, 3};
        QTest::newRow("byte inside a pair breaks it")
            << QByteArray("a\r\nb") << 2 << 0 << QByteArray("x") << QByteArray("a\rx\nb")
            << QList<int>{0};
        QTest::newRow("LF CR inside a pair makes two")
            << QByteArray("a\r\nb") << 2 << 0 << QByteArray("\n\r") << QByteArray("a\r\n\r\nb")
            << QList<int>{0, 3, 5};
        // The new pair lands between the old CR and LF, giving CR CR LF LF. Only the middle two
        // form a pair, so the second line starts at 3 and the outer bytes become lone.
        QTest::newRow("pair inside a pair") << QByteArray("\r\n") << 1 << 0 << QByteArray("\r\n")
                                            << QByteArray("\r\r\n\n") << QList<int>{0, 3};
        QTest::newRow("LF at the end after a CR")
            << QByteArray("ab\r") << 3 << 0 << QByteArray("\n") << QByteArray("ab\r\n")
            << QList<int>{0, 4};
        QTest::newRow("insert before a pair") << QByteArray("\r\nx") << 0 << 0 << QByteArray("\r\n")
                                              << QByteArray("\r\n\r\nx") << QList<int>{0, 2, 4};
        // The LF before the new one already belongs to a pair, so the added LF stays a lone byte
        // on the second line.
        QTest::newRow("insert after a pair") << QByteArray("x\r\n") << 3 << 0 << QByteArray("\n")
                                             << QByteArray("x\r\n\n") << QList<int>{0, 3};
        QTest::newRow("erase the LF of a pair") << QByteArray("a\r\nb") << 2 << 1 << QByteArray()
                                                << QByteArray("a\rb") << QList<int>{0};
        QTest::newRow("erase the CR of a pair") << QByteArray("a\r\nb") << 1 << 1 << QByteArray()
                                                << QByteArray("a\nb") << QList<int>{0};
        QTest::newRow("erase between CR and LF joins them")
            << QByteArray("a\rx\nb") << 2 << 1 << QByteArray() << QByteArray("a\r\nb")
            << QList<int>{0, 3};
        // Removes "b" and the first CR. The start at 4 disappears with its pair, and the one at 7
        // moves back by two to 5.
        QTest::newRow("erase ending inside a pair")
            << QByteArray("ab\r\nc\r\nd") << 1 << 2 << QByteArray() << QByteArray("a\nc\r\nd")
            << QList<int>{0, 5};
        QTest::newRow("erase starting inside a pair")
            << QByteArray("a\r\nb\r\nc") << 2 << 3 << QByteArray() << QByteArray("a\r\nc")
            << QList<int>{0, 3};
        // Bytes 1 to 4 go, leaving the first CR and the last LF, which now meet as a single pair:
        // four lines become two.
        QTest::newRow("erase from inside one pair into another")
            << QByteArray("\r\n\r\n\r\n") << 1 << 4 << QByteArray() << QByteArray("\r\n")
            << QList<int>{0, 2};
        QTest::newRow("erase everything")
            << QByteArray("\r\n\r\n") << 0 << 4 << QByteArray() << QByteArray() << QList<int>{0};
        QTest::newRow("text ending in a pair has an empty last line")
            << QByteArray("a") << 1 << 0 << QByteArray("\r\n") << QByteArray("a\r\n")
            << QList<int>{0, 3};
    }

    void lineBreaksAtEditEdges() {
        QFETCH(QByteArray, before);
        QFETCH(int, pos);
        QFETCH(int, erased);
        QFETCH(QByteArray, inserted);
        QFETCH(QByteArray, after);
        QFETCH(QList<int>, starts);

        // The small sizes let a block edge fall between the CR and LF of a pair, where a break is
        // easiest to miss.
        for (const qsizetype blockSize : {qsizetype(1), qsizetype(2), TextBuffer::BlockSize}) {
            TextBuffer buffer(blockSize);
            buffer.Assign(before);
            // Both calls are made for every row, so erasing nothing and inserting nothing are
            // exercised too. The position stays valid after the erase, since only bytes from it
            // onwards are removed.
            buffer.Erase(pos, erased);
            buffer.Insert(pos, inserted);
            QCOMPARE(buffer.Contiguous(), QByteArrayView(after));
            QCOMPARE(buffer.LineCount(), starts.size());
            for (int line = 0; line < starts.size(); ++line) {
                QCOMPARE(buffer.LineStart(line), starts[line]);
                const qsizetype end =
                    line + 1 < starts.size() ? starts[line + 1] - 2 : after.size();
                QCOMPARE(buffer.LineEnd(line), end);
            }
        }
    }

    // What a load relies on to leave a text of CR LF lines as it is, and to
    // know how long the normalised one becomes: the count must agree with
    // the byte walk wherever the block edges fall.
    void indexingCountsLoneBreaksAndFindsTheFirstNul() {
        EditSource source(7);
        for (int round = 0; round < 40; ++round) {
            const std::string bytes = source.Bytes(1 + source.Below(600));
            const QByteArray text(bytes.data(), qsizetype(bytes.size()));
            // Even rounds use blocks of 1 to 40 bytes, odd rounds up to 400, against texts of up
            // to 600 bytes.
            const qsizetype blockSize = 1 + source.Below(round % 2 == 0 ? 40 : 400);
            const TextBlockScan scan = TextBuffer(blockSize).Index(text).scan;
            // Normalising turns each lone CR or LF into a pair, one byte longer, so the growth in
            // length equals the number of lone breaks.
            QCOMPARE(scan.loneBreaks, NormalizedLength(text, {}) - text.size());
            // Without a NUL indexOf gives -1, and the scan has to report the same.
            QCOMPARE(scan.firstNul, text.indexOf('\0'));
        }
    }

    void assignTakesTheBufferWithoutCopying() {
        QByteArray text(100000, 'x');
        text.replace(0, 4, "a\r\nb");
        // Taken after the replace, which may move the bytes. Moving the array into the buffer
        // hands over its storage, so the address must come back unchanged.
        const char* data = text.constData();
        TextBuffer buffer;
        buffer.Assign(std::move(text));
        QCOMPARE(buffer.Contiguous().data(), data);
        QCOMPARE(buffer.LineCount(), 2);
        QVERIFY(buffer.MemoryUse() >= buffer.Size());
    }

    void anEditCopiesOneBlockOfAHugeText() {
        const qsizetype size = 64 * TextBuffer::BlockSize;
        QByteArray text(size, 'x');
        const char* data = text.constData();
        TextBuffer buffer;
        buffer.Assign(std::move(text));
        // Half of 64 blocks is a block edge, so this position is ten bytes into a block with many
        // untouched blocks on both sides.
        const qsizetype middle = size / 2 + 10;
        buffer.Replace(middle, 1, "\r\n");

        const std::vector<QByteArrayView> pieces = buffer.Pieces();
        // The untouched front, the copied part around the edit and the untouched tail. The front
        // must begin, and the tail must end, where the original storage does.
        QCOMPARE(pieces.size(), size_t(3));
        QCOMPARE(pieces[0].data(), data);
        QCOMPARE(pieces[2].data() + pieces[2].size(), data + size);
        QVERIFY(pieces[1].size() <= 2 * TextBuffer::BlockSize + 2);
        // An eighth of 64 blocks allows eight blocks for the copy and the index; a second copy of
        // the text would far exceed it.
        QVERIFY(buffer.MemoryUse() < size + size / 8);
        QCOMPARE(buffer.LineCount(), 2);
        QCOMPARE(buffer.LineStart(1), middle + 2);
        QByteArray scratch;
        // A range inside one piece is returned in place, leaving scratch empty. The next read
        // begins just before the edit and must show the new pair between its neighbours.
        QCOMPARE(buffer.Range(0, middle - 10, scratch).data(), data);
        QVERIFY(scratch.isEmpty());
        QCOMPARE(buffer.Range(middle - 1, 4, scratch), QByteArrayView("x\r\nx"));
    }

    // However short the lines, the index takes a small share of the text,
    // and every line is still found where it starts.
    void shortLinesKeepASmallIndex_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty lines") << QByteArray("\r\n");
        QTest::newRow("one character") << QByteArray("a\r\n");
        QTest::newRow("three characters") << QByteArray("abc\r\n");
        QTest::newRow("lone breaks between") << QByteArray("\n\r\r\n");
        // Lines of 129 bytes: the first pair is at 127 and 128, the next at 256 and 257, so each
        // lies one byte further on relative to any multiple of 128.
        QTest::newRow("a pair across every other window") << QByteArray(127, 'x') + "\r\n";
    }

    void shortLinesKeepASmallIndex() {
        QFETCH(QByteArray, line);
        // The extra 77 bytes keep the text from being a whole number of blocks, and the cut below
        // may end it in the middle of a line.
        const qsizetype size = 4 * TextBuffer::BlockSize + 77;
        std::string model;
        while (qsizetype(model.size()) < size)
            model.append(line.constData(), size_t(line.size()));
        model.resize(size_t(size));
        TextBuffer buffer;
        buffer.Assign(QByteArray(model.data(), size));
        // For lines of just CR LF, storing an eight-byte start per line would take four times the
        // text; a sixteenth rules that out.
        QVERIFY(buffer.MemoryUse() < size + size / 16);
        EditSource source(1);
        const std::string wrong = Mismatch(buffer, model, source, false);
        QVERIFY2(wrong.empty(), wrong.c_str());
        // An added CR moves the line starts after it by one, so the second comparison checks that
        // the index follows an edit.
        buffer.Insert(TextBuffer::BlockSize + 5, "\r");
        model.insert(size_t(TextBuffer::BlockSize + 5), "\r");
        const std::string edited = Mismatch(buffer, model, source, true);
        QVERIFY2(edited.empty(), edited.c_str());
    }

    // A large paste becomes blocks of its own bytes; only the blocks at its
    // two ends are copied.
    void aLargeInsertSharesItsBytes() {
        const QByteArray text = QByteArray("ab\r\ncd").repeated(TextBuffer::BlockSize);
        const QByteArray pasted = QByteArray("\r\nxy").repeated(TextBuffer::BlockSize);
        TextBuffer buffer;
        buffer.Assign(text);
        const qsizetype pos = text.size() / 2 + 3;
        buffer.ReplaceSharing(pos, 2, pasted);
        const std::vector<QByteArrayView> pieces = buffer.Pieces();
        // The pasted array is still alive, so a copy could not have its address: a piece starting
        // there proves that the bytes are shared.
        QVERIFY(std::any_of(pieces.begin(), pieces.end(),
                            [&](QByteArrayView piece) { return piece.data() == pasted.data(); }));
        std::string model = text.toStdString();
        model.replace(size_t(pos), 2, pasted.toStdString());
        EditSource source(3);
        const std::string wrong = Mismatch(buffer, model, source, false);
        QVERIFY2(wrong.empty(), wrong.c_str());
    }

    void editsLeaveASharedAssignedTextAlone() {
        const QByteArray kept("one\r\ntwo");
        TextBuffer buffer;
        // Copying a QByteArray shares its storage, so the edits below must go to bytes of the
        // buffer's own or they would change kept as well.
        buffer.Assign(kept);
        buffer.Insert(3, "!");
        buffer.Erase(0, 1);
        QCOMPARE(kept, QByteArray("one\r\ntwo"));
        QCOMPARE(buffer.Contiguous(), QByteArrayView("ne!\r\ntwo"));
    }

    // A position outside the text would read or write past a block; builds
    // with assertions (the sanitized one) stop there.
    void wrongPositionsAreAsserted() {
#if defined(QT_NO_DEBUG)
        QSKIP("assertions are compiled out of this build");
#endif
        // Two of the calls capture this by reference, so it is declared before the table and
        // outlives it.
        QByteArray scratch;
        const std::pair<const char*, std::function<void(TextBuffer&)>> calls[] = {
            {"byte at the end", [](TextBuffer& b) { b.At(b.Size()); }},
            {"byte before the start", [](TextBuffer& b) { b.At(-1); }},
            {"slice past the end", [](TextBuffer& b) { b.Slice(1, b.Size()); }},
            {"slice of a negative length", [](TextBuffer& b) { b.Slice(1, -1); }},
            {"range past the end", [&](TextBuffer& b) { b.Range(b.Size() + 1, 0, scratch); }},
            {"range running past the end", [&](TextBuffer& b) { b.Range(2, b.Size(), scratch); }},
            {"erase past the end", [](TextBuffer& b) { b.Erase(1, b.Size()); }},
            {"insert past the end", [](TextBuffer& b) { b.Insert(b.Size() + 1, "x"); }},
            {"line past the last", [](TextBuffer& b) { b.LineStart(b.LineCount()); }},
            {"end of a line past the last", [](TextBuffer& b) { b.LineEnd(b.LineCount()); }},
            {"line of a negative position", [](TextBuffer& b) { b.LineOf(-1); }},
        };
        for (const qsizetype blockSize : {qsizetype(2), TextBuffer::BlockSize}) {
            TextBuffer buffer(blockSize);
            buffer.Assign("ab\r\ncd\r\nef");
            // Each call runs in a forked child, so whatever it does to the buffer is lost with the
            // child and the next call meets the same text.
            for (const auto& [name, call] : calls)
                QVERIFY2(FailsAnAssertion([&] { call(buffer); }), name);
        }
    }

    void failedAllocationChangesNothing() {
        // Inserting the zero pages needs a terabyte of storage, which the
        // system refuses.
        const ZeroTerabyte zeros;
        if (!zeros.Data()) {
            QSKIP("no refused terabyte here (no address space, or vm.overcommit_memory = 1)");
        }
        TextBuffer buffer;
        buffer.Assign("ab\r\ncd");
        // An edit beforehand, so that the failing insert meets a buffer that no longer holds just
        // the assigned bytes.
        buffer.Insert(2, "x");
        // A view only refers to the zero pages; the storage is first needed when Insert has to
        // keep the bytes.
        const QByteArrayView bytes(zeros.Data(), qsizetype(ZeroTerabyte::Size));
        QVERIFY_THROWS_EXCEPTION(EOutOfMemory, buffer.Insert(1, bytes));
        QCOMPARE(buffer.Contiguous(), QByteArrayView("abx\r\ncd"));
        QCOMPARE(buffer.LineCount(), 2);
        QCOMPARE(buffer.LineStart(1), 5);
        // The buffer must still be usable after the failure: the new pair adds a line at 2 and
        // moves the start at 5 to 7.
        buffer.Insert(0, "\r\n");
        QCOMPARE(buffer.LineStart(2), 7);
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTextBuffer)
#include "test_text_buffer.moc"
