/*
 * Picks what the process does from its first argument. The dashed forms come first, and each hands
 * over to one function whose result becomes the exit code. Otherwise the suite's cases add their
 * rows to one Table, printed once at the end; the peers form fills and prints the same kind of
 * table but skips the suite's own cases.
 */
#include "AccessibleCase.h"
#include "EditorCase.h"
#include "FileCases.h"
#include "PeerCase.h"
#include "StartupCase.h"
#include "Table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void AddStartupRows(const std::string& peroBinary, const std::string& self, Table& table) {
    std::fprintf(stderr, "bench: start-up\n");
    const StartupFigures startup = MeasureStartup(peroBinary, self);
    const QString mapped = QStringLiteral("start-up to the window mapped");
    const QString painted = QStringLiteral("start-up to first paint");
    // A problem stands in for all start-up rows, as one note under the first-paint label.
    if (!startup.problem.isEmpty()) {
        table.AddNote(painted, startup.problem);
        return;
    }
    const QString bare = QStringLiteral("bare Qt window with a menu");
    table.AddTime(mapped, startup.pero.mapped, startup.bareWindow.mapped, bare, QString());
    table.AddTime(painted, startup.pero.painted, startup.bareWindow.painted, bare,
                  QStringLiteral("<= 60 ms"));
    // Without Xlib paint times both of its rows are left out, and no note says so.
    if (!startup.bareXlib.painted.empty()) {
        const QString xlib = QStringLiteral("bare Xlib window");
        table.AddTime(mapped + QStringLiteral(", against Xlib"), startup.pero.mapped,
                      startup.bareXlib.mapped, xlib, QString());
        table.AddTime(painted + QStringLiteral(", against Xlib"), startup.pero.painted,
                      startup.bareXlib.painted, xlib, QString());
    }
    if (startup.peers.empty()) {
        table.AddNote(painted + QStringLiteral(", against a peer"),
                      QStringLiteral("no peer editor is installed"));
    }
    // With no peers this loop adds nothing, so the note above is the only trace of them.
    for (const auto& [name, runs] : startup.peers) {
        // The peer the targets name.
        const QString target =
            name == QStringLiteral("l3afpad") ? QStringLiteral("<= 0.6x") : QString();
        const QString against = QStringLiteral(", against ") + name;
        table.AddTime(mapped + against, startup.pero.mapped, runs.mapped, name, target);
        table.AddTime(painted + against, startup.pero.painted, runs.painted, name, target);
    }
}

} // namespace

// pero_bench PERO_BINARY [CASE...] runs the suite, or the cases whose names
// hold one of the CASE texts, and prints its table;
// pero_bench PERO_BINARY peers [CASE...] sets it beside the peer editors
// that are installed instead;
// pero_bench --first-paint PROGRAM [ARG...] times one start of a program on
// $DISPLAY (for timing whole start-ups from outside); the other forms are the
// suite's own child processes.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--editor") == 0) {
        // A count of one shows Qt the program name alone, while the case's own arguments are read
        // from argv here.
        int qtArgc = 1;
        return RunEditorCase(qtArgc, argv, QString::fromLocal8Bit(argv[2]),
                             QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--pixel-keys") == 0) {
        int qtArgc = 1;
        return RunPixelKeysEditor(qtArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) {
        int qtArgc = 1;
        return RunBareWindow(qtArgc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--accessible") == 0) {
        int qtArgc = 1;
        return RunAccessibleEditor(qtArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "--first-paint") == 0) {
        return RunFirstPaint(std::vector<std::string>(argv + 2, argv + argc));
    }
    // A dashed form with the wrong number of arguments also ends here: "--editor" with one value
    // has argc 3, not 4, and gets the usage text.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s PERO_BINARY [CASE...]\n", argv[0]);
        return 2;
    }
    QStringList only;
    for (int i = 2; i < argc; ++i) {
        only.append(QString::fromLocal8Bit(argv[i]));
    }
    // The link resolves to this executable's full path, whatever argv[0] holds, so that the cases
    // can be given it.
    const std::string self =
        QFileInfo(QString::fromLocal8Bit("/proc/self/exe")).symLinkTarget().toStdString();
    Table table;
    // value(0) is an empty string when there are no cases. "peers" counts only in first place and
    // is removed, so that the rest are plain case filters.
    if (only.value(0) == QStringLiteral("peers")) {
        only.removeFirst();
        RunPeerCases(argv[1], only, table);
        table.Print();
        return 0;
    }
    if (Chosen(QStringLiteral("start-up"), only)) {
        AddStartupRows(argv[1], self, table);
    }
    // This takes the filter itself, while the cases before and after it are tested with Chosen
    // here.
    RunFileCases(self, only, table);
    if (Chosen(QStringLiteral("accessibility bridge"), only)) {
        RunAccessibleCases(self, table);
    }
    // The exit code stays 0 even when start-up could not be measured; only the note in the table
    // tells.
    table.Print();
    return 0;
}
