// The end of the session as signals: each becomes a quit request on the
// event loop, and a program that cannot listen for them says so at start-up.
#include "app/QuitSignals.h"
#include "document/Exceptions.h"

#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    // First, while nothing is installed yet.
    void noFreeDescriptorIsAStartUpFailure() {
        // UBSan checks a dynamic type through a pipe the first time it meets
        // it: it meets this failure's while there are descriptors left.
        QVERIFY_THROWS_EXCEPTION(EOutOfResources, Raise<EOutOfResources>(QString()));
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
        QObject owner;
        QString failure;
        try {
            InstallQuitSignals(&owner, [] {});
        } catch (const EOutOfResources& e) {
            failure = e.Message();
        }
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(failure, QStringLiteral("Cannot receive the quit signals. Too many open files"));
        QVERIFY(owner.children().isEmpty());
    }

    void eachSignalBecomesAQuitRequest() {
        QObject owner;
        int requests = 0;
        InstallQuitSignals(&owner, [&] { ++requests; });
        for (const int signal : {SIGTERM, SIGHUP}) {
            const int before = requests;
            QCOMPARE(::raise(signal), 0);
            QCOMPARE(requests, before);
            QTRY_COMPARE(requests, before + 1);
        }
    }
};

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "test_quit_signals.moc"
