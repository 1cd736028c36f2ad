// The steps of an operator's walk through the screens are the test functions
// of one class, each starting from the screen the steps before it leave. A
// step names the earlier steps it needs; run alone, or after them in the
// whole walk, it starts from the same screen:
// - a needed step that passed in this process is taken as done;
// - one not run yet (the step runs alone, or after a selection of cases) is
//   walked first, as part of this step, so that its failure fails this step;
// - one that failed or was skipped skips this step, naming it, so that one
//   fault stays one failure and the rest of the walk goes on.
// The class calls taken() from its cleanup(), and starts each step that needs
// others with E2E_AFTER(steps, "step", ...).
#pragma once

#include <QMetaObject>
#include <QString>
#include <QtTest>

#include <initializer_list>
#include <map>
#include <string>

namespace e2e {

class WalkSteps
{
public:
    // The outcome of the step that ends; from the test class's cleanup().
    void taken()
    {
        const char* step = QTest::currentTestFunction();
        if (step && step != skipped_) {
            outcome_[step] = QTest::currentTestFailed() ? Outcome::FAILED : Outcome::PASSED;
        }
        skipped_.clear();
    }

    // The current step is skipped: the steps that need it are too. (QtTest
    // does not tell a skipped function from a passed one.)
    void skipping()
    {
        skipped_ = QTest::currentTestFunction();
        outcome_[skipped_] = Outcome::FAILED;
    }

    // Whether the current step is skipped already: a needed step walked for
    // it found one of its own needed steps failed.
    bool skippedNow() const
    {
        const char* step = QTest::currentTestFunction();
        return step && step == skipped_;
    }

    // Walks the needed steps of the test object that this process has not
    // run. Empty when the current step may go on, else why it is skipped;
    // a needed step walked here that fails has failed the current step
    // (QTest::currentTestFailed()), one that is skipped has skipped it
    // (skippedNow()).
    QString reach(QObject* test, std::initializer_list<const char*> needed)
    {
        for (const char* step : needed) {
            const auto found = outcome_.find(step);
            if (found != outcome_.end()) {
                if (found->second == Outcome::PASSED) {
                    continue;
                }
                return QStringLiteral("needs the step %1, which did not pass")
                    .arg(QString::fromLatin1(step));
            }
            qInfo("walking the step %s first", step);
            const bool called = QMetaObject::invokeMethod(test, step, Qt::DirectConnection);
            if (!called) {
                QTest::qFail(
                    qPrintable(QStringLiteral("no step %1").arg(QString::fromLatin1(step))),
                    __FILE__, __LINE__);
                return QString();
            }
            if (QTest::currentTestFailed() || skippedNow()) {
                outcome_[step] = Outcome::FAILED;
                return QString();
            }
            outcome_[step] = Outcome::PASSED;
        }
        return QString();
    }

private:
    enum class Outcome { PASSED, FAILED };
    std::map<std::string, Outcome> outcome_;
    std::string skipped_;
};

} // namespace e2e

// At the start of a step: walks or skips as WalkSteps::reach says.
#define E2E_AFTER(walk, ...)                                                                       \
    do {                                                                                           \
        const QString e2eWhySkipped = (walk).reach(this, {__VA_ARGS__});                           \
        if (QTest::currentTestFailed() || (walk).skippedNow()) {                                   \
            return;                                                                                \
        }                                                                                          \
        if (!e2eWhySkipped.isEmpty()) {                                                            \
            (walk).skipping();                                                                     \
            QSKIP(qPrintable(e2eWhySkipped));                                                      \
        }                                                                                          \
    } while (false)
