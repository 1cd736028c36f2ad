// The end-to-end tests' waits do not count what a busy machine takes from
// the programs they start (HeldBack): a program that does nothing, as a hung
// one, is held back for nothing, and two that share a processor are held
// back for as long as they wait for it.

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>

#include <sched.h>
#include <sys/types.h>

#include "ChildProcess.h"
#include "HeldBack.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace held_back_test {
namespace {

constexpr int START_TIMEOUT_MS = 60000; // a sanitizer build on a busy machine
// Far more than the spinners need to be held back for a second, on any machine.
constexpr int HELD_BACK_TIMEOUT_MS = 60000;

std::unique_ptr<ChildProcess> start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<ChildProcess>();
    process->start(program, arguments);
    return process;
}

// The state letter of process pid (/proc/<pid>/stat), or 0.
char state(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// Keeps every thread of process pid on one processor.
bool pinTo(qint64 pid, int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool all = !ids.isEmpty();
    for (const QString& id : ids) {
        all = sched_setaffinity(pid_t(id.toLongLong()), sizeof(one), &one) == 0 && all;
    }
    return all;
}

} // namespace

class HeldBackTest : public QObject
{
    Q_OBJECT

private slots:
    void stoppedProgramIsHeldBackForNothing()
    {
        // Stopped, as a hung program does nothing: it never waits to run.
        const auto stopped = start(QStringLiteral("sleep"), {QStringLiteral("1000")});
        QVERIFY(stopped->waitForStarted(START_TIMEOUT_MS));
        QVERIFY(::kill(pid_t(stopped->processId()), SIGSTOP) == 0);
        QVERIFY(
            QTest::qWaitFor([&] { return state(stopped->processId()) == 'T'; }, START_TIMEOUT_MS));
        const e2e::HeldBack heldBack;
        // A wait that ends at its limit, with nothing but the stopped program
        // to follow.
        QVERIFY(!e2e::waitFor(
            500, [] { return false; }, 50));
        QCOMPARE(heldBack.ms(), 0);
        stopped->kill();
        QVERIFY(stopped->waitForFinished(START_TIMEOUT_MS));
    }

    void programsSharingAProcessorAreHeldBack()
    {
        cpu_set_t own;
        QVERIFY(sched_getaffinity(0, sizeof(own), &own) == 0);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &own)) {
            ++cpu;
        }
        QVERIFY(cpu < CPU_SETSIZE);
        const e2e::HeldBack heldBack;
        std::vector<std::unique_ptr<ChildProcess>> spinners;
        for (int i = 0; i < 2; ++i) {
            spinners.push_back(
                start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("while :; do :; done")}));
            QVERIFY(spinners.back()->waitForStarted(START_TIMEOUT_MS));
            QVERIFY(pinTo(spinners.back()->processId(), cpu));
        }
        QVERIFY2(QTest::qWaitFor([&] { return heldBack.ms() >= 1000; }, HELD_BACK_TIMEOUT_MS),
                 qPrintable(QStringLiteral("held back %1 ms").arg(heldBack.ms())));
        for (const auto& spinner : spinners) {
            spinner->kill();
            QVERIFY(spinner->waitForFinished(START_TIMEOUT_MS));
        }
    }
};

} // namespace held_back_test

#define main tavrix_qtest_HeldBackTest
QTEST_GUILESS_MAIN(held_back_test::HeldBackTest)
#undef main
#include "HeldBackTest.moc"
