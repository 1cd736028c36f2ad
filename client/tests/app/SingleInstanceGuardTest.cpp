#include "app/SingleInstanceGuard.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A key of this test run only, so that parallel runs and a client running on
// the machine never meet it.
QString testKey(const char* name)
{
    return QStringLiteral("guard-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(name));
}

// A child process that takes the guard on key, reports the outcome through a
// pipe and then waits to be killed.
struct GuardHolder
{
    pid_t pid = -1;
    bool holding = false;

    explicit GuardHolder(const QString& key)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            auto* guard = new SingleInstanceGuard(key); // never destroyed: the process is killed
            const char result = guard->tryToRun() ? '1' : '0';
            if (::write(fds[1], &result, 1) != 1) {
                ::_exit(2);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(fds[1]);
        char result = '0';
        holding = pid > 0 && ::read(fds[0], &result, 1) == 1 && result == '1';
        ::close(fds[0]);
    }

    // Kills the holder the hard way: it cannot release anything itself.
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    ~GuardHolder() { kill(); }
};

} // namespace

class SingleInstanceGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyHash_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("semaphore of the client") << "Tavrix-Client"
                                                 << "MemLockKey"
                                                 << "a3e1e6b0daa834bc3bb1fc771717d0f0768a87f6";
        QTest::newRow("segment of the client") << "Tavrix-Client"
                                               << "SharedMemKey"
                                               << "a1186756ca773d18a197b11c857a83730ee20205";
        QTest::newRow("non-ASCII key hashed as UTF-8")
            << QString::fromUtf8("K\u00fc\u20ac\U0001D11E") << "SharedMemKey"
            << "6eee6b20acc44de0206fd74c82a2e7faf1df5a97";
    }

    void keyHash()
    {
        QFETCH(QString, key);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QCOMPARE(SingleInstanceGuard::generateKeyHash(key, suffix), expected);
    }

    void namesOfOneKeyDiffer()
    {
        SingleInstanceGuard guard(testKey("names"));
        QVERIFY(guard.memLockName() != guard.sharedMemName());
        QCOMPARE(guard.sharedMemName(),
                 SingleInstanceGuard::generateKeyHash(testKey("names"), "SharedMemKey"));
    }

    // Two guards of one process behave like two instances: the segment is
    // what counts, not the process.
    void secondInstanceIsRefusedUntilRelease()
    {
        const QString key = testKey("second");
        SingleInstanceGuard first(key);
        SingleInstanceGuard second(key);

        QVERIFY(!first.isAnotherRunning());
        QVERIFY(first.tryToRun());
        QVERIFY(!first.isAnotherRunning()); // the holder itself

        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());
        QVERIFY(second.isAnotherRunning()); // a failed attempt changes nothing

        second.release(); // not holding: nothing happens
        QVERIFY(second.isAnotherRunning());

        first.release();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
        QVERIFY(first.isAnotherRunning());
    }

    void destructionReleases()
    {
        const QString key = testKey("destruction");
        {
            SingleInstanceGuard first(key);
            QVERIFY(first.tryToRun());
        }
        SingleInstanceGuard next(key);
        QVERIFY(next.tryToRun());
    }

    void anotherProcessHoldsTheGuard()
    {
        const QString key = testKey("process");
        GuardHolder holder(key);
        QVERIFY(holder.holding);

        SingleInstanceGuard guard(key); // its clean-up must not remove a live holder's segment
        QVERIFY(guard.isAnotherRunning());
        QVERIFY(!guard.tryToRun());
    }

    // A holder killed with SIGKILL releases nothing itself; the next start
    // must not be blocked by what it left behind.
    void killedHolderDoesNotBlockTheNextStart()
    {
        const QString key = testKey("killed");
        GuardHolder holder(key);
        QVERIFY(holder.holding);
        holder.kill();

        SingleInstanceGuard next(key);
        QVERIFY(!next.isAnotherRunning());
        QVERIFY(next.tryToRun());

        // And the guard works normally afterwards.
        SingleInstanceGuard another(key);
        QVERIFY(!another.tryToRun());
    }
};

#define main tavrix_qtest_SingleInstanceGuardTest
QTEST_GUILESS_MAIN(SingleInstanceGuardTest)
#undef main
#include "SingleInstanceGuardTest.moc"
