// The steps of an end-to-end walk (WalkSteps.h) run alone or in any
// selection as in the whole walk: this program, started again as a walk of
// three steps, each needing the one before, with one step failing, must take
// every step that has to be taken once, and fail or skip each of the others
// once.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <vector>

#include "ChildProcess.h"
#include "WalkSteps.h"

// Its own names: the end-to-end tests are compiled together.
namespace walk_steps_test {
namespace {

// The option that makes this program the walk: then the step that fails
// ("none" for none), then QtTest's arguments.
const char WALK[] = "-walk";
constexpr int RUN_TIMEOUT_MS = 60000; // a sanitizer build on a busy machine

} // namespace

class Walk : public QObject
{
    Q_OBJECT

public:
    explicit Walk(QByteArray failing) : failing_(std::move(failing)) {}

private:
    e2e::WalkSteps walk;
    const QByteArray failing_;

    // Whether the step passes.
    bool take(const char* step)
    {
        qInfo("took %s", step);
        return failing_ != step;
    }

private Q_SLOTS:
    void cleanup() { walk.taken(); }

    void first() { QVERIFY(take("first")); }

    void second()
    {
        E2E_AFTER(walk, "first");
        QVERIFY(take("second"));
    }

    void third()
    {
        E2E_AFTER(walk, "second");
        QVERIFY(take("third"));
    }
};

class WalkStepsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("failing");
        // Each step's results in the order QtTest gives them, and the steps
        // that were taken.
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("taken");

        QTest::newRow("the whole walk") << QStringList() << "none"
                                        << "first:PASS second:PASS third:PASS"
                                        << "first second third";
        QTest::newRow("a step alone walks the steps it needs") << QStringList{"third"} << "none"
                                                               << "third:PASS"
                                                               << "first second third";
        QTest::newRow("a step alone fails with a step it walks") << QStringList{"third"} << "first"
                                                                 << "third:FAIL"
                                                                 << "first";
        QTest::newRow("the steps after a failed one are skipped")
            << QStringList() << "first"
            << "first:FAIL second:SKIP third:SKIP"
            << "first";
        QTest::newRow("a failed step that a step walked skips the next")
            << QStringList{"second", "third"} << "first"
            << "second:FAIL third:SKIP"
            << "first";
        QTest::newRow("a step walked after a failed one skips the step that walks it")
            << QStringList{"first", "third"} << "first"
            << "first:FAIL third:SKIP"
            << "first";
    }

    void outcomes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, failing);
        QFETCH(QString, results);
        QFETCH(QString, taken);

        // The dispatcher names this class's entry by the program's own name.
        ChildProcess run;
        run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                  QStringList{QCoreApplication::applicationName(), WALK, failing} + steps);
        QVERIFY2(run.waitForFinished(RUN_TIMEOUT_MS),
                 qPrintable("the walk did not end: " + run.errorString()));
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, qPrintable(output + errors));

        const QRegularExpression result(
            QStringLiteral(R"(^(PASS|FAIL!|SKIP) +: \S*::(first|second|third)\(\))"),
            QRegularExpression::MultilineOption);
        QStringList seen;
        for (auto match = result.globalMatch(output); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            seen << found.captured(2) + QLatin1Char(':') +
                        found.captured(1).remove(QLatin1Char('!'));
        }
        const QRegularExpression took(QStringLiteral(R"( took (\w+)$)"),
                                      QRegularExpression::MultilineOption);
        QStringList walked;
        for (auto match = took.globalMatch(output); match.hasNext();) {
            walked << match.next().captured(1);
        }
        QVERIFY2(seen.join(QLatin1Char(' ')) == results && walked.join(QLatin1Char(' ')) == taken,
                 qPrintable(output));
    }
};

} // namespace walk_steps_test

int tavrix_qtest_WalkStepsTest(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], walk_steps_test::WALK) == 0) {
        walk_steps_test::Walk walk(argv[2]);
        std::vector<char*> arguments{argv[0]};
        arguments.insert(arguments.end(), argv + 3, argv + argc);
        return QTest::qExec(&walk, int(arguments.size()), arguments.data());
    }
    walk_steps_test::WalkStepsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WalkStepsTest.moc"
