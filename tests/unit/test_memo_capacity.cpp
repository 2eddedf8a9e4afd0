/*
 * Checks how a cgroup line is turned into directories and how impossible text sizes are refused.
 * Each table row gives a line to MemoryCgroupsOf, then compares the directories in order and the
 * unified flag. The capacity test asks the running system instead, so part of it depends on the
 * machine.
 */
#include "document/text/MemoCapacity.h"

#include <QStringList>
#include <QTest>
#include <limits>

// How much text fits is bounded by the memory cgroups this process is in,
// read from the lines of /proc/self/cgroup.
class MemoCapacityTest : public QObject {
    Q_OBJECT
private slots:
    void cgroupLinesNameTheGroupsUpToTheRoot_data();
    void cgroupLinesNameTheGroupsUpToTheRoot();
    void negativeAndHugeSizesNeverFit();
};

// Directories are expected from the group itself up to the mount point, which comes last; a line
// that names no memory group gives an empty list.
void MemoCapacityTest::cgroupLinesNameTheGroupsUpToTheRoot_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("unified");
    QTest::addColumn<QStringList>("directories");

    const QString v2 = QStringLiteral("/sys/fs/cgroup");
    const QString v1 = QStringLiteral("/sys/fs/cgroup/memory");
    QTest::newRow("unified, nested")
        << "0::/user.slice/user-0.slice/session-1.scope" << true
        << QStringList{v2 + "/user.slice/user-0.slice/session-1.scope",
                       v2 + "/user.slice/user-0.slice", v2 + "/user.slice", v2};
    QTest::newRow("unified, the root") << "0::/" << true << QStringList{v2};
    QTest::newRow("unified, no path") << "0::" << true << QStringList{v2};
    QTest::newRow("unified, a path without '/'")
        << "0::app.slice" << true << QStringList{v2 + "/app.slice", v2};
    QTest::newRow("unified, a relative nested path")
        << "0::a/b" << true << QStringList{v2 + "/a/b", v2 + "/a", v2};
    // Trailing slashes go, but the doubled one inside stays in "/a//b"; its parent is still "/a",
    // not "/a/".
    QTest::newRow("unified, trailing slashes")
        << "0::/a//b//" << true << QStringList{v2 + "/a//b", v2 + "/a", v2};
    // Only the first two colons separate fields; later ones belong to the path.
    QTest::newRow("unified, a colon in the path")
        << "0::/a:b" << true << QStringList{v2 + "/a:b", v2};
    QTest::newRow("memory controller")
        << "7:memory:/docker/abc" << false << QStringList{v1 + "/docker/abc", v1 + "/docker", v1};
    QTest::newRow("memory among other controllers")
        << "9:hugetlb,memory:/x" << false << QStringList{v1 + "/x", v1};
    QTest::newRow("memory controller, a path without '/'")
        << "7:memory:x" << false << QStringList{v1 + "/x", v1};
    // "cpu,cpuacct" lacks the memory controller, so not even the v1 root is listed.
    QTest::newRow("another controller") << "4:cpu,cpuacct:/x" << false << QStringList{};
    QTest::newRow("one colon") << "0:/x" << false << QStringList{};
    QTest::newRow("no colon") << "memory" << false << QStringList{};
    QTest::newRow("empty line") << "" << false << QStringList{};
}

void MemoCapacityTest::cgroupLinesNameTheGroupsUpToTheRoot() {
    QFETCH(QString, line);
    QFETCH(bool, unified);
    QFETCH(QStringList, directories);

    const MemoryCgroups cgroups = MemoryCgroupsOf(line.toStdString());
    QStringList found;
    for (const std::string& directory : cgroups.directories)
        found << QString::fromStdString(directory);
    QCOMPARE(found, directories);
    QCOMPARE(cgroups.unified, unified);
}

void MemoCapacityTest::negativeAndHugeSizesNeverFit() {
    QVERIFY(MemoCanTake(0));
    QVERIFY(!MemoCanTake(-1));
    const std::optional<qint64> available = AvailableMemory();
    // Zero and -1 are decided without this figure; the largest qint64 is tried only where one
    // exists, since QSKIP leaves the function.
    if (!available)
        QSKIP("the system tells no available memory");
    QVERIFY(*available >= 0);
    QVERIFY(!MemoCanTake(std::numeric_limits<qint64>::max()));
}

QTEST_APPLESS_MAIN(MemoCapacityTest)
#include "test_memo_capacity.moc"
