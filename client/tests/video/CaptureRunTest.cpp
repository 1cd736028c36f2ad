// The output's state as its run meets what a stream does, on a scripted frame
// source: every open and grab of the run takes the script's next step, and
// the state, with the error's reason, must tell the truth at each one. The
// run must pass its own limits to the source, and a stop must end a source
// that waits. Its log lines name the camera.
#include "video/CaptureRun.h"
#include "video/FrameSource.h"
#include "video/QmlVideoOutput.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

using korvanta::video::CaptureOptions;
using korvanta::video::FrameSource;
using korvanta::video::QmlVideoOutput;
using korvanta::video::SourceResult;

namespace {

enum class Call { Open, Grab };

// One answer of the scripted source.
struct Step
{
    Call call;
    SourceResult result;
    std::string failure = {};
    // For a grab: whether the frame converts.
    bool converts = true;
};

using Script = std::vector<Step>;

// The steps shared by the test and the source the run owns. Once they run
// out, the source waits until interrupted.
class ScriptState
{
public:
    explicit ScriptState(Script steps) : steps_(steps.begin(), steps.end()) {}

    // The capture thread: the next step for call, or Interrupted once
    // interrupted or after the last step.
    Step next(Call call, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        limits_.push_back({call, limit});
        if (steps_.empty()) {
            waiting_ = true;
            wake_.wait(lock, [this] { return interrupted_; });
        }
        if (interrupted_) {
            return {call, SourceResult::Interrupted};
        }
        Step step = steps_.front();
        steps_.pop_front();
        if (step.call != call) {
            mismatches_ += 1;
        }
        return step;
    }

    void interrupt()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            interrupted_ = true;
        }
        wake_.notify_all();
    }

    bool waiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

    int mismatches()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return mismatches_;
    }

    // The limit of every call made, open or grab.
    std::vector<std::pair<Call, std::chrono::milliseconds>> limits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return limits_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Step> steps_;
    std::vector<std::pair<Call, std::chrono::milliseconds>> limits_;
    bool waiting_ = false;
    bool interrupted_ = false;
    int mismatches_ = 0;
};

class ScriptedSource : public FrameSource
{
public:
    explicit ScriptedSource(std::shared_ptr<ScriptState> state) : state_(std::move(state)) {}

    SourceResult open(const std::string&, std::chrono::milliseconds limit) override
    {
        return take(state_->next(Call::Open, limit));
    }
    SourceResult grab(std::chrono::milliseconds limit) override
    {
        const Step step = state_->next(Call::Grab, limit);
        converts_ = step.converts;
        return take(step);
    }
    QImage retrieve() override
    {
        if (!converts_) {
            return {};
        }
        QImage frame(4, 4, QImage::Format_RGB888);
        frame.fill(Qt::red);
        return frame;
    }
    void close() override {}
    std::string failure() const override { return failure_; }
    void interrupt() override { state_->interrupt(); }

private:
    SourceResult take(const Step& step)
    {
        failure_ = step.failure;
        return step.result;
    }

    std::shared_ptr<ScriptState> state_;
    std::string failure_;
    bool converts_ = true;
};

// The output's states and error texts in the order they changed, from
// whichever thread changed them: "Playing", "Error: <reason>", or
// "reason: <text>" for a new reason without a new state.
class OutputLog
{
public:
    explicit OutputLog(QmlVideoOutput& output)
    {
        const auto name = [](QmlVideoOutput::VideoState state) {
            return QString::fromLatin1(
                QMetaEnum::fromType<QmlVideoOutput::VideoState>().valueToKey(state));
        };
        QObject::connect(
            &output, &QmlVideoOutput::stateChanged, &output,
            [this, &output, name] {
                std::lock_guard<std::mutex> lock(mutex_);
                QString entry = name(output.state());
                if (output.state() == QmlVideoOutput::Error) {
                    entry += QStringLiteral(": ") + output.errorString();
                    reasonShown_ = output.errorString();
                }
                entries_ << entry;
            },
            Qt::DirectConnection);
        QObject::connect(
            &output, &QmlVideoOutput::errorStringChanged, &output,
            [this, &output] {
                std::lock_guard<std::mutex> lock(mutex_);
                // A reason that comes with Error shows in its entry.
                const QString reason = output.errorString();
                if (output.state() == QmlVideoOutput::Error && reason != reasonShown_) {
                    entries_ << QStringLiteral("reason: ") + reason;
                    reasonShown_ = reason;
                }
            },
            Qt::DirectConnection);
    }

    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(entries_, {});
    }

private:
    std::mutex mutex_;
    QStringList entries_;
    QString reasonShown_;
};

// The video log's lines ("Video stream of ..."), from whichever thread
// logged them; every message still reaches the handler before.
class VideoLogLines
{
public:
    VideoLogLines()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&VideoLogLines::handle);
    }
    ~VideoLogLines()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    VideoLogLines(const VideoLogLines&) = delete;
    VideoLogLines& operator=(const VideoLogLines&) = delete;

    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        VideoLogLines* log = instance_.load();
        if (!log) {
            return;
        }
        if (text.startsWith(QLatin1String("Video stream of"))) {
            std::lock_guard<std::mutex> lock(log->mutex_);
            log->lines_ << text;
        }
        if (log->previous_) {
            log->previous_(type, context, text);
        }
    }

    static inline std::atomic<VideoLogLines*> instance_{nullptr};
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    QStringList lines_;
};

constexpr std::chrono::milliseconds OPEN_LIMIT{1500};
constexpr std::chrono::milliseconds READ_LIMIT{2500};
constexpr int WAIT_MS = 30000;

} // namespace

Q_DECLARE_METATYPE(Script)

class CaptureRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateFollowsTheStream_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("states"); // after Stopped and Opening
        using R = SourceResult;
        const Step opened{Call::Open, R::Ok};
        const Step frame{Call::Grab, R::Ok};
        const Step refused{Call::Open, R::Failed, "Connection refused"};
        const Step silent{Call::Open, R::TimedOut};

        QTest::newRow("plays") << Script{opened, frame, frame}
                               << QStringList{"Buffering", "Playing"};
        QTest::newRow("camera away") << Script{refused} << QStringList{"Error: Connection refused"};
        QTest::newRow("failed opens until one plays")
            << Script{refused, silent, refused, opened, frame}
            << QStringList{"Error: Connection refused",
                           "reason: No answer from the camera within 1.5 s",
                           "reason: Connection refused", "Playing"};
        QTest::newRow("stalled stream, camera away, back")
            << Script{opened, frame, {Call::Grab, R::TimedOut}, refused, silent, opened, frame}
            << QStringList{"Buffering",
                           "Playing",
                           "Buffering",
                           "Opening",
                           "Error: Connection refused",
                           "reason: No answer from the camera within 1.5 s",
                           "Playing"};
        QTest::newRow("ended stream opened again")
            << Script{opened,
                      frame,
                      {Call::Grab, R::Failed, "The camera ended the stream"},
                      opened,
                      frame}
            << QStringList{"Buffering", "Playing", "Buffering", "Opening", "Buffering", "Playing"};
        QTest::newRow("stream that never played, lost")
            << Script{opened, {Call::Grab, R::TimedOut}, opened, frame}
            << QStringList{"Buffering", "Playing"};
        QTest::newRow("frame that does not convert")
            << Script{opened, {Call::Grab, R::Ok, {}, false}, frame}
            << QStringList{"Buffering", "Error: A frame of the stream could not be shown",
                           "Playing"};
        // The error stays through the reopen until a frame shows.
        QTest::newRow("stream lost while in error")
            << Script{opened,
                      {Call::Grab, R::Ok, {}, false},
                      {Call::Grab, R::TimedOut},
                      opened,
                      frame}
            << QStringList{"Buffering", "Error: A frame of the stream could not be shown",
                           "Playing"};
    }

    void stateFollowsTheStream()
    {
        QFETCH(Script, script);
        QFETCH(QStringList, states);
        auto state = std::make_shared<ScriptState>(script);
        QmlVideoOutput output;
        CaptureOptions options;
        options.limits.open = OPEN_LIMIT;
        options.limits.read = READ_LIMIT;
        options.limits.reopen = std::chrono::milliseconds(1);
        options.makeSource = [state] { return std::make_unique<ScriptedSource>(state); };
        output.setCaptureOptions(options);
        OutputLog log(output);

        output.start(QStringLiteral("rtsp://127.0.0.1:1/scripted"));
        QTRY_VERIFY_WITH_TIMEOUT(state->waiting(), WAIT_MS);
        const QStringList expected = QStringList{"Stopped", "Opening"} + states;
        QCOMPARE(log.take(), expected);
        QCOMPARE(state->mismatches(), 0);
        QCOMPARE(output.errorString().isEmpty(), output.state() != QmlVideoOutput::Error);
        for (const auto& [call, limit] : state->limits()) {
            QCOMPARE(limit.count(), (call == Call::Open ? OPEN_LIMIT : READ_LIMIT).count());
        }

        // The source waits for its next step: a stop ends it there.
        QElapsedTimer timer;
        timer.start();
        output.stop();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(log.take(), QStringList(QStringLiteral("Stopped")));
        QCOMPARE(output.errorString(), QString());
    }

    // The log lines of a stream that ends and then does not open name its
    // camera: as the output was told it, else by the URL's host. A URL whose
    // host does not read (a template's placeholder left in it) named none.
    void logNamesTheCamera_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("named");
        QTest::newRow("camera told, host unreadable") << "rtsp://%ip:8554/ptz"
                                                      << "127.0.0.21"
                                                      << "127.0.0.21";
        QTest::newRow("camera told") << "rtsp://u:p@10.0.0.5:554/s"
                                     << "10.0.0.5"
                                     << "10.0.0.5";
        QTest::newRow("camera not told") << "rtsp://u:p@10.0.0.5:554/s"
                                         << ""
                                         << "10.0.0.5";
    }

    void logNamesTheCamera()
    {
        QFETCH(QString, url);
        QFETCH(QString, camera);
        QFETCH(QString, named);
        using R = SourceResult;
        auto state = std::make_shared<ScriptState>(
            Script{{Call::Open, R::Ok},
                   {Call::Grab, R::Ok},
                   {Call::Grab, R::Failed, "The camera ended the stream"},
                   {Call::Open, R::Failed, "Input/output error"}});
        VideoLogLines log;
        QmlVideoOutput output;
        CaptureOptions options;
        options.limits.reopen = std::chrono::milliseconds(1);
        options.makeSource = [state] { return std::make_unique<ScriptedSource>(state); };
        output.setCaptureOptions(options);
        output.setCamera(camera);

        output.start(url);
        QTRY_VERIFY_WITH_TIMEOUT(state->waiting(), WAIT_MS);
        output.stop();
        QCOMPARE(log.lines(),
                 (QStringList{"Video stream of " + named + " stopped: The camera ended the stream",
                              "Video stream of " + named + " does not open: Input/output error"}));
    }
};

#define main tavrix_qtest_CaptureRunTest
QTEST_MAIN(CaptureRunTest)
#undef main
#include "CaptureRunTest.moc"
