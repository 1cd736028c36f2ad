/*
 * Delivers events to an object whose handler throws and checks that TavrixApplication turns each
 * exception into one logged warning instead of letting it escape. The entry function builds the
 * application before the test runs, because Qt passes events through the application object. The
 * recording sink is attached once and shared by the rows, each of which reads the records its own
 * two events caused.
 */
#include "app/TavrixApplication.h"

#include <test_support/RecordingSink.h>

#include <logging_manager/LoggingManager.h>

#include <QtTest>

#include <stdexcept>

using korvanta::test_support::RecordingSink;

namespace {

// Throws from its event handler, as a faulty handler of the client might.
class ThrowingObject : public QObject
{
public:
    enum class Kind { standard, other };
    explicit ThrowingObject(Kind kind) : kind(kind) {}

    // Counted before the throw, so the test can tell that the handler ran although it never
    // returns normally.
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        ++handled;
        if (kind == Kind::standard) {
            throw std::runtime_error("handler broke");
        }
        // An int is not a std::exception, so only a catch for int or a catch-all stops it, and
        // there is no what() text to log.
        throw 42;
    }

private:
    Kind kind;
};

} // namespace

class TavrixApplicationTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingSink> sink;

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().setDefaultLogLevel(LogLevel::trace);
        sink = RecordingSink::attach();
    }

    void exceptionOfAHandlerIsLoggedAndSwallowed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("standard exception")
            << int(ThrowingObject::Kind::standard) << "FIX unhandled exception: handler broke";
        QTest::newRow("other object")
            << int(ThrowingObject::Kind::other) << "FIX unhandled exception!";
    }

    void exceptionOfAHandlerIsLoggedAndSwallowed()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        ThrowingObject receiver{ThrowingObject::Kind(kind)};
        // The result is ignored: only records from here on are to count towards the matches below.
        sink->take();

        // May live on the stack, since sendEvent delivers before it returns and takes no
        // ownership. The posted event must be on the heap, because the queue deletes it.
        QEvent event(QEvent::User);
        QVERIFY(QCoreApplication::sendEvent(&receiver, &event)); // counts as handled
        QCOMPARE(receiver.handled, 1);

        // Posted events go through the same delivery; the loop goes on.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(receiver.handled, 2);

        const auto records = sink->take();
        int matches = 0;
        for (const auto& record : records) {
            // Comparing only the end allows for a prefix before the message. Unrelated records are
            // passed over.
            if (QString::fromStdString(record.text).endsWith(expected)) {
                QCOMPARE(QString::fromStdString(record.level).toLower(), QStringLiteral("warn"));
                ++matches;
            }
        }
        // One match comes from the sent event and one from the posted event.
        QCOMPARE(matches, 2);
    }
};

int tavrix_qtest_TavrixApplicationTest(int argc, char* argv[])
{
    // Qt 5.15's offscreen platform never frees its screen; the minimal one
    // does, so the leak check stays meaningful.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // Must come after the platform variable is set, as Qt reads it while the application is
    // constructed.
    TavrixApplication app(argc, argv);
    TavrixApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TavrixApplicationTest.moc"
