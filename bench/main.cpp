#include "AccessibleCase.h"
#include "EditorCase.h"
#include "FileCases.h"
#include "StartupCase.h"
#include "Table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string>

// pero_bench PERO_BINARY runs the suite and prints its table; the other forms
// are the suite's own child processes.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--editor") == 0) {
        int qtArgc = 1;
        return RunEditorCase(qtArgc, argv, QString::fromLocal8Bit(argv[2]),
                             QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) {
        int qtArgc = 1;
        return RunBareWindow(qtArgc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--accessible") == 0) {
        int qtArgc = 1;
        return RunAccessibleEditor(qtArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PERO_BINARY | --accessibility-only\n", argv[0]);
        return 2;
    }
    const std::string self =
        QFileInfo(QString::fromLocal8Bit("/proc/self/exe")).symLinkTarget().toStdString();
    Table table;
    if (std::strcmp(argv[1], "--accessibility-only") == 0) {
        RunAccessibleCases(self, table);
        table.Print();
        return 0;
    }
    std::fprintf(stderr, "bench: start-up\n");
    const StartupFigures startup = MeasureStartup(argv[1], self);
    if (startup.problem.isEmpty()) {
        table.AddTime(QStringLiteral("start-up to first paint"), startup.pero, startup.bareWindow,
                      QStringLiteral("bare Qt window with a menu"), QStringLiteral("<= 60 ms"));
    } else {
        table.AddNote(QStringLiteral("start-up to first paint"), startup.problem);
    }
    RunFileCases(self, table);
    RunAccessibleCases(self, table);
    table.Print();
    return 0;
}
