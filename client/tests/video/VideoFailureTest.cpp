// The video output against peers that never deliver: a listener that accepts
// and never answers, and a closed port. Stopping and destroying the output
// must not wait for the capture thread's open, the thread must not spin, and
// the output must play again at once when started on a real camera; a camera
// that comes up later plays without a new start.
#include "SimCamera.h"
#include "StateLog.h"

#include "video/QmlVideoOutput.h"
#include "video/ThreadJoiner.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <ctime>
#include <memory>

using korvanta::video::QmlVideoOutput;
using korvanta::video::ThreadJoiner;

Q_DECLARE_METATYPE(std::shared_ptr<QTcpServer>)

namespace {

const QString USER = QStringLiteral("operator");
const QString PASSWORD = QStringLiteral("p@ss:w/rd");
constexpr int PLAY_TIMEOUT_MS = 30000;
// A hang check, not a speed goal: stop and destruction wait 100 ms at most.
constexpr qint64 RETURN_LIMIT_MS = 1000;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A loopback port that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString urlAt(quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("rtsp"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/ptz"));
    return withCredentials(url, USER, PASSWORD);
}

} // namespace

class VideoFailureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        camera_ = std::make_unique<SimCamera>(
            QStringList{"--port", "0", "--user", USER, "--password", PASSWORD, "--pattern", "red"});
        url_ = camera_->waitForUrl();
        QVERIFY2(url_.isValid(), "the camera did not come up");
    }

    void cleanupTestCase() { camera_.reset(); }

    void neverDelivering_data()
    {
        QTest::addColumn<std::shared_ptr<QTcpServer>>("listener"); // null: a closed port
        // The closed port first: OpenCV opens one capture at a time, so an
        // open still waiting on the silent listener would hold it up.
        QTest::newRow("closed port") << std::shared_ptr<QTcpServer>();
        auto silent = std::make_shared<QTcpServer>();
        QVERIFY(silent->listen(QHostAddress::LocalHost, 0));
        QTest::newRow("silent listener") << silent;
    }

    void neverDelivering()
    {
        QFETCH(std::shared_ptr<QTcpServer>, listener);
        const QString url = urlAt(listener ? listener->serverPort() : closedPort());
        auto output = std::make_unique<QmlVideoOutput>();

        output->start(url);
        if (listener) {
            // The capture thread is inside its open from here on.
            QTRY_VERIFY_WITH_TIMEOUT(listener->hasPendingConnections(), PLAY_TIMEOUT_MS);
        }
        // A capture loop that spins uses a whole core.
        const double cpuBefore = processCpuSeconds();
        QTest::qWait(3000);
        QVERIFY2(processCpuSeconds() - cpuBefore < 0.5,
                 qPrintable(QString::number(processCpuSeconds() - cpuBefore)));
        QCOMPARE(output->state(), QmlVideoOutput::Opening);

        QElapsedTimer timer;
        timer.start();
        output->stop();
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(output->state(), QmlVideoOutput::Stopped);

        output->start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(output->state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);

        if (listener) {
            // The earlier connections stay open, unanswered.
            while (listener->hasPendingConnections()) {
                listener->nextPendingConnection();
            }
        }
        output->start(url);
        if (listener) {
            QTRY_VERIFY_WITH_TIMEOUT(listener->hasPendingConnections(), PLAY_TIMEOUT_MS);
        }
        timer.restart();
        output.reset();
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
    }

    // A camera that stops sending while the output plays: the capture
    // thread waits in its read, the GUI thread neither waits for it nor
    // spins, and a new start leaves the read to end by itself. What the
    // stopped run reads once the camera goes on reaches the output no more.
    void stalledStream()
    {
        SimCamera stalling({"--port", "0", "--pattern", "red"});
        const QUrl url = stalling.waitForUrl();
        QVERIFY2(url.isValid(), "the camera did not come up");
        QmlVideoOutput output;
        output.start(url.toString());
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);

        stalling.freeze(true);
        const double cpuBefore = processCpuSeconds();
        QTest::qWait(3000);
        const double cpu = processCpuSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
        QCOMPARE(output.state(), QmlVideoOutput::Playing);

        StateLog log(output);
        QElapsedTimer timer;
        timer.start();
        output.start(urlAt(closedPort()));
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        stalling.freeze(false);
        QVERIFY(ThreadJoiner::instance().waitUntilJoined(std::chrono::seconds(30)));
        QCOMPARE(output.state(), QmlVideoOutput::Opening);
        QCOMPARE(log.take(), (States{QmlVideoOutput::Stopped, QmlVideoOutput::Opening}));
    }

    // The first open is refused (the port's listener closes every
    // connection); the camera then comes up on that port.
    void cameraComingUpLaterPlays()
    {
        QTcpServer refusing;
        QVERIFY(refusing.listen(QHostAddress::LocalHost, 0));
        int refused = 0;
        connect(&refusing, &QTcpServer::newConnection, &refusing, [&] {
            while (refusing.hasPendingConnections()) {
                QTcpSocket* connection = refusing.nextPendingConnection();
                connection->abort();
                connection->deleteLater();
                ++refused;
            }
        });
        const quint16 port = refusing.serverPort();
        QmlVideoOutput output;
        output.start(urlAt(port));
        QTRY_VERIFY_WITH_TIMEOUT(refused > 0, PLAY_TIMEOUT_MS);
        refusing.close();

        SimCamera late({"--port", QString::number(port), "--user", USER, "--password", PASSWORD,
                        "--pattern", "red"});
        QVERIFY2(late.waitForUrl().isValid(), "the camera did not come up");
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
    }

private:
    std::unique_ptr<SimCamera> camera_;
    QUrl url_;
};

#define main tavrix_qtest_VideoFailureTest
QTEST_MAIN(VideoFailureTest)
#undef main
#include "VideoFailureTest.moc"
