// The programs an end-to-end test starts end with the test's process, also
// when it dies without stopping them: this program, started again as a test
// that starts a long sleep and aborts, must take the sleep with it.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"

// Its own names: the end-to-end tests are compiled together.
namespace child_process_test {
namespace {

// The option that makes this program the test that dies.
const char ABORT_WITH_CHILD[] = "-abort-with-child";
constexpr int START_TIMEOUT_MS = 60000; // a sanitizer build on a busy machine
constexpr int END_TIMEOUT_MS = 60000;

// Starts a sleep that would outlive any test, prints its pid, and dies as a
// test does on a sanitizer's report, without stopping it.
int abortWithChild()
{
    ChildProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    if (!sleeper.waitForStarted(START_TIMEOUT_MS)) {
        std::fprintf(stderr, "sleep did not start: %s\n", qPrintable(sleeper.errorString()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(sleeper.processId()));
    std::fflush(stdout);
    std::abort();
}

// The process's name and state from /proc/<pid>/stat: "name) S ...". Empty
// when there is no such process.
QByteArray nameAndState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open) {
        return {};
    }
    return line.mid(open + 1, close - open - 1) + line.mid(close, 3);
}

// An orphan that died stays a zombie until its new parent reaps it.
bool ended(qint64 pid)
{
    const QByteArray stat = nameAndState(pid);
    return stat.isEmpty() || stat.endsWith(" Z") || stat.endsWith(" X");
}

} // namespace

class ChildProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void childEndsWithAnAbortedTest()
    {
        // The dispatcher names this class's entry by the program's own name.
        ChildProcess dying;
        dying.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                    {QCoreApplication::applicationName(), ABORT_WITH_CHILD});
        QVERIFY2(dying.waitForFinished(START_TIMEOUT_MS),
                 qPrintable("the aborting test did not end: " + dying.errorString()));
        const QByteArray output = dying.readAllStandardOutput().trimmed();
        QVERIFY2(dying.exitStatus() == QProcess::CrashExit,
                 qPrintable("the aborting test did not abort: " +
                            QString::fromLocal8Bit(output + dying.readAllStandardError())));
        bool read = false;
        const qint64 sleeper = output.mid(output.lastIndexOf('\n') + 1).toLongLong(&read);
        QVERIFY2(read && sleeper > 0, qPrintable("no pid from the aborting test: " + output));

        const bool gone = QTest::qWaitFor([&] { return ended(sleeper); }, END_TIMEOUT_MS);
        const QByteArray left = gone ? QByteArray() : nameAndState(sleeper);
        // Leave nothing behind when the child outlived its test.
        if (left.startsWith("sleep)")) {
            ::kill(static_cast<pid_t>(sleeper), SIGKILL);
        }
        QVERIFY2(gone, qPrintable(QStringLiteral("the aborted test's child %1 still runs: (%2")
                                      .arg(sleeper)
                                      .arg(QString::fromLatin1(left))));
    }
};

} // namespace child_process_test

int tavrix_qtest_ChildProcessTest(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], child_process_test::ABORT_WITH_CHILD) == 0) {
        return child_process_test::abortWithChild();
    }
    child_process_test::ChildProcessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChildProcessTest.moc"
