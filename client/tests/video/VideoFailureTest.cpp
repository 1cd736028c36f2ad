// The video output against peers that never deliver and cameras that stop:
// a closed port, a listener that accepts and never answers, a camera frozen
// or ended while it plays. The state must tell the truth (Error with its
// reason for a camera that cannot be reached, no longer Playing once frames
// stop), the open and read limits must hold, stopping and destroying must
// not wait for an open or a read, the thread must not spin, a camera that
// comes up later plays without a new start, and a silent camera must hold
// up no other camera's picture.
#include "SimCamera.h"
#include "StateLog.h"

#include "video/FfmpegSource.h"
#include "video/QmlVideoOutput.h"
#include "video/ThreadJoiner.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <memory>

using korvanta::video::CaptureOptions;
using korvanta::video::FfmpegSource;
using korvanta::video::FrameSource;
using korvanta::video::QmlVideoOutput;
using korvanta::video::SourceResult;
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

// Limits short enough that a test sees each of them pass several times, long
// enough for a loaded machine's camera to answer and send.
CaptureOptions shortLimits()
{
    CaptureOptions options;
    options.limits.open = std::chrono::milliseconds(1500);
    options.limits.read = std::chrono::milliseconds(2000);
    options.limits.reopen = std::chrono::milliseconds(200);
    return options;
}

// When the last open of a source began and when it last grabbed a frame,
// shared with the test.
struct SourceTimes
{
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> opened{0};
    std::atomic<Clock::rep> grabbed{0};

    static Clock::rep now() { return Clock::now().time_since_epoch().count(); }
};

// FFmpeg's source, timed.
class TimedSource final : public FrameSource
{
public:
    explicit TimedSource(std::shared_ptr<SourceTimes> times) : times_(std::move(times)) {}

    SourceResult open(const std::string& url, std::chrono::milliseconds limit) override
    {
        times_->opened = SourceTimes::now();
        return source_.open(url, limit);
    }
    SourceResult grab(std::chrono::milliseconds limit) override
    {
        const SourceResult result = source_.grab(limit);
        if (result == SourceResult::Ok) {
            times_->grabbed = SourceTimes::now();
        }
        return result;
    }
    QImage retrieve() override { return source_.retrieve(); }
    void close() override { source_.close(); }
    std::string failure() const override { return source_.failure(); }
    void interrupt() override { source_.interrupt(); }

private:
    FfmpegSource source_;
    std::shared_ptr<SourceTimes> times_;
};

// The connections listener has taken so far, kept open and unanswered.
int takeConnections(QTcpServer& listener, std::vector<QTcpSocket*>& taken)
{
    while (QTcpSocket* connection = listener.nextPendingConnection()) {
        taken.push_back(connection);
    }
    return static_cast<int>(taken.size());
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

    // A refused camera says so at once; a silent one is still being opened
    // (its open waits for good); neither makes the thread spin, nor do stop,
    // a start elsewhere or the destruction wait for the open.
    void neverDelivering_data()
    {
        QTest::addColumn<std::shared_ptr<QTcpServer>>("listener"); // null: a closed port
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed port") << std::shared_ptr<QTcpServer>() << int(QmlVideoOutput::Error)
                                     << QStringLiteral("Connection refused");
        auto silent = std::make_shared<QTcpServer>();
        QVERIFY(silent->listen(QHostAddress::LocalHost, 0));
        QTest::newRow("silent listener") << silent << int(QmlVideoOutput::Opening) << QString();
    }

    void neverDelivering()
    {
        QFETCH(std::shared_ptr<QTcpServer>, listener);
        QFETCH(int, state);
        QFETCH(QString, reason);
        const QString url = urlAt(listener ? listener->serverPort() : closedPort());
        auto output = std::make_unique<QmlVideoOutput>();
        output->setCaptureOptions(endlessLimits());

        output->start(url);
        if (listener) {
            // The capture thread is inside its open from here on.
            QTRY_VERIFY_WITH_TIMEOUT(listener->hasPendingConnections(), PLAY_TIMEOUT_MS);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(output->state(), QmlVideoOutput::Error, PLAY_TIMEOUT_MS);
        }
        // A capture loop that spins uses a whole core.
        const double cpuBefore = processCpuSeconds();
        QTest::qWait(3000);
        QVERIFY2(processCpuSeconds() - cpuBefore < 0.5,
                 qPrintable(QString::number(processCpuSeconds() - cpuBefore)));
        QCOMPARE(int(output->state()), state);
        QCOMPARE(output->errorString(), reason);

        QElapsedTimer timer;
        timer.start();
        output->stop();
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(output->state(), QmlVideoOutput::Stopped);
        QCOMPARE(output->errorString(), QString());

        output->start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(output->state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);

        std::vector<QTcpSocket*> taken;
        const int before = listener ? takeConnections(*listener, taken) : 0;
        output->start(url);
        if (listener) {
            QTRY_VERIFY_WITH_TIMEOUT(takeConnections(*listener, taken) > before, PLAY_TIMEOUT_MS);
        }
        timer.restart();
        output.reset();
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
    }

    // An open gives up after its limit: the silent listener gets the next
    // attempt, while the output reports Error with the reason, once.
    void openLimitHolds()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        std::vector<QTcpSocket*> taken;
        QmlVideoOutput output;
        output.setCaptureOptions(shortLimits());
        StateLog log(output);

        output.start(urlAt(silent.serverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(takeConnections(silent, taken) >= 3, PLAY_TIMEOUT_MS);
        QCOMPARE(output.state(), QmlVideoOutput::Error);
        QCOMPARE(output.errorString(), QStringLiteral("No answer from the camera within 1.5 s"));
        QCOMPARE(log.take(3),
                 (States{QmlVideoOutput::Stopped, QmlVideoOutput::Opening, QmlVideoOutput::Error}));
    }

    // Each grab waits its own limit, counted from the grab, not what is left
    // of the open's: a stream plays on past the open's limit without a change
    // of state. (No frame comes after the open's limit from a grab bounded by
    // it.) The read limit is long: a loaded machine's camera and decoder may
    // pause for seconds, which is not what this test is about.
    void playsPastTheOpenLimit()
    {
        auto times = std::make_shared<SourceTimes>();
        CaptureOptions options = shortLimits();
        options.limits.read = std::chrono::seconds(20);
        options.makeSource = [times] { return std::make_unique<TimedSource>(times); };
        QmlVideoOutput output;
        output.setCaptureOptions(options);
        StateLog log(output);
        output.start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QVERIFY(log.skipThrough(QmlVideoOutput::Playing));

        const auto openLimit =
            std::chrono::duration_cast<SourceTimes::Clock::duration>(options.limits.open);
        const SourceTimes::Clock::rep past = times->opened.load() + openLimit.count();
        States changes;
        QVERIFY(QTest::qWaitFor(
            [&] {
                changes += log.take();
                return !changes.isEmpty() || times->grabbed.load() > past;
            },
            PLAY_TIMEOUT_MS));
        QCOMPARE(changes, States{});
        QCOMPARE(output.state(), QmlVideoOutput::Playing);
    }

    // Frames stop coming while the output plays: the camera frozen (its
    // connections stay open and silent: the read limit must end the wait)
    // or ended (its port then refuses). The picture is no longer live at
    // once: Buffering; the output opens the stream again (Opening), says
    // why it cannot (Error), and plays again when the camera is back.
    void lostStream_data()
    {
        QTest::addColumn<bool>("frozen"); // else ended and started again
        QTest::addColumn<QString>("reason");
        QTest::newRow("frozen") << true << QStringLiteral("No answer from the camera within 1.5 s");
        QTest::newRow("ended") << false << QStringLiteral("Connection refused");
    }

    void lostStream()
    {
        QFETCH(bool, frozen);
        QFETCH(QString, reason);
        auto camera = std::make_unique<SimCamera>(QStringList{"--port", "0", "--pattern", "red"});
        const QUrl url = camera->waitForUrl();
        QVERIFY2(url.isValid(), "the camera did not come up");
        QmlVideoOutput output;
        output.setCaptureOptions(shortLimits());
        StateLog log(output);
        output.start(url.toString());
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QVERIFY(log.skipThrough(QmlVideoOutput::Playing));

        if (frozen) {
            camera->freeze(true);
        } else {
            camera.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Error, PLAY_TIMEOUT_MS);
        QCOMPARE(output.errorString(), reason);
        if (frozen) {
            camera->freeze(false);
        } else {
            camera = std::make_unique<SimCamera>(
                QStringList{"--port", QString::number(url.port()), "--pattern", "red"});
            QVERIFY2(camera->waitForUrl().isValid(), "the camera did not come up again");
        }
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QCOMPARE(log.take(4), (States{QmlVideoOutput::Buffering, QmlVideoOutput::Opening,
                                      QmlVideoOutput::Error, QmlVideoOutput::Playing}));
        QCOMPARE(output.errorString(), QString());
    }

    // A read that waits for good on a frozen camera: the GUI thread neither
    // waits for it nor spins, and a new start ends it. What the stopped run
    // would read once the camera goes on reaches the output no more.
    void stalledStream()
    {
        SimCamera stalling({"--port", "0", "--pattern", "red"});
        const QUrl url = stalling.waitForUrl();
        QVERIFY2(url.isValid(), "the camera did not come up");
        // Outlives the output, whose run would report its closing.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QmlVideoOutput output;
        output.setCaptureOptions(endlessLimits());
        StateLog log(output);
        output.start(url.toString());
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QVERIFY(log.skipThrough(QmlVideoOutput::Playing));

        stalling.freeze(true);
        const double cpuBefore = processCpuSeconds();
        QTest::qWait(3000);
        const double cpu = processCpuSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
        QCOMPARE(output.state(), QmlVideoOutput::Playing);

        QElapsedTimer timer;
        timer.start();
        output.start(urlAt(silent.serverPort()));
        QVERIFY2(timer.elapsed() < RETURN_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
        stalling.freeze(false);
        QVERIFY(ThreadJoiner::instance().waitUntilJoined(std::chrono::seconds(30)));
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), PLAY_TIMEOUT_MS);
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
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Error, PLAY_TIMEOUT_MS);
        refusing.close();

        SimCamera late({"--port", QString::number(port), "--user", USER, "--password", PASSWORD,
                        "--pattern", "red"});
        QVERIFY2(late.waitForUrl().isValid(), "the camera did not come up");
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
    }

    // Three cameras that accept and never answer, their opens waiting for
    // good: a healthy camera started after them plays while they still
    // wait. Opens that took turns would keep it waiting behind them.
    void silentCamerasHoldUpNoOther()
    {
        std::vector<std::unique_ptr<QTcpServer>> listeners;
        std::vector<std::unique_ptr<QmlVideoOutput>> silentOutputs;
        std::vector<QTcpSocket*> taken;
        for (int i = 0; i < 3; ++i) {
            listeners.push_back(std::make_unique<QTcpServer>());
            QVERIFY(listeners.back()->listen(QHostAddress::LocalHost, 0));
            silentOutputs.push_back(std::make_unique<QmlVideoOutput>());
            silentOutputs.back()->setCaptureOptions(endlessLimits());
            silentOutputs.back()->start(urlAt(listeners.back()->serverPort()));
        }
        for (auto& listener : listeners) {
            QTRY_VERIFY_WITH_TIMEOUT(takeConnections(*listener, taken) > 0, PLAY_TIMEOUT_MS);
        }

        QmlVideoOutput healthy;
        QElapsedTimer timer;
        timer.start();
        healthy.start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(healthy.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        qInfo("first picture beside three silent cameras after %lld ms", timer.elapsed());
        for (auto& output : silentOutputs) {
            QCOMPARE(output->state(), QmlVideoOutput::Opening);
        }

        timer.restart();
        silentOutputs.clear();
        QVERIFY2(timer.elapsed() < 3 * RETURN_LIMIT_MS,
                 qPrintable(QString::number(timer.elapsed())));
    }

private:
    std::unique_ptr<SimCamera> camera_;
    QUrl url_;
};

#define main tavrix_qtest_VideoFailureTest
QTEST_MAIN(VideoFailureTest)
#undef main
#include "VideoFailureTest.moc"
