#pragma once

#include "stream/CloudVariant.h"
#include "stream/RawDataToCloudConverter.h"
#include "stream/TrackableVariant.h"

#include <logging_manager/LogLevel.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>
#include <message_board/CyberSecurityContract.h>
#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SceneGenerator.h>

#include <QByteArray>
#include <QThreadPool>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stream_test {

inline QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

inline std::string fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex)).toStdString();
}

// Collects Qt warnings for its lifetime (from every thread).
class QtWarnings
{
public:
    QtWarnings()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(messages_);
        return out;
    }
    int count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& m : messages_) {
            n += m.find(text) != std::string::npos;
        }
        return n;
    }

private:
    static QtWarnings*& current()
    {
        static QtWarnings* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg && current()) {
            std::lock_guard<std::mutex> lock(current()->mutex_);
            current()->messages_.push_back(text.toStdString());
        }
    }

    std::mutex mutex_;
    std::vector<std::string> messages_;
    QtMessageHandler previous_ = nullptr;
};

// Collects the log records of the default streamer for its lifetime.
class LogCapture : public StreamerSink
{
public:
    // One sink for the process; the stream's loggers log at every level.
    // Call before any converter exists, so its sub-loggers inherit the level.
    static LogCapture& instance()
    {
        static const std::shared_ptr<LogCapture> sink = [] {
            auto created = std::make_shared<LogCapture>();
            LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
            LoggingManager::getInstance().addSink(created, LogLevel::trace);
            return created;
        }();
        return *sink;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

    void sink(const std::string&, const std::string&, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
    }
    int count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& line : lines_) {
            n += line.find(text) != std::string::npos;
        }
        return n;
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Stores a security token in the process-wide contract for its lifetime.
class TokenScope
{
public:
    explicit TokenScope(const tavrix_sim::SimToken& token)
    {
        korvanta::messaging::CyberSecurityContract::SecurityToken stored;
        std::copy(token.begin(), token.end(), stored.begin());
        korvanta::messaging::CyberSecurityContract::instance().updateSecurityToken(stored);
    }
    ~TokenScope()
    {
        korvanta::messaging::CyberSecurityContract::instance().updateSecurityToken(boost::none);
    }
};

// For its lifetime the converters count the decoding pool as stalled only
// after a wait no decode outlasts: a test that counts every frame it sent
// must not lose one because a loaded machine decoded a frame slower than the
// usual stall wait. The shedding of a stalled pool is PipelineBoundsTest's.
class PatientPoolScope
{
public:
    PatientPoolScope()
        : previous_(tavrix_pipeline::RawDataToCloudConverter::poolStallWait.exchange(
              std::chrono::minutes(1)))
    {
    }
    ~PatientPoolScope() { tavrix_pipeline::RawDataToCloudConverter::poolStallWait = previous_; }
    PatientPoolScope(const PatientPoolScope&) = delete;
    PatientPoolScope& operator=(const PatientPoolScope&) = delete;

private:
    const std::chrono::milliseconds previous_;
};

inline tavrix_sim::SimToken testToken()
{
    return tavrix_sim::tokenFromHex(
        "8f3c0a71d2e94b56a0c7e1f28d3b6c49a5e0f7b2c9d4186e3a7f0b5c2d91e4f6");
}

// Waits until Qt's global pool neither runs nor queues a task. The pool's own
// waitForDone also ends every pool thread, so a test waiting once a frame
// started a thread a frame: thousands, each slow to start and end under the
// sanitizers.
inline void waitForIdlePool()
{
    const QThreadPool* pool = QThreadPool::globalInstance();
    while (pool->activeThreadCount() > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Waits for the decode tasks and takes what they queued.
inline tavrix_pipeline::VariantList settle(tavrix_pipeline::RawDataToCloudConverter& converter)
{
    waitForIdlePool();
    return converter.takeResults();
}

inline void expectCloud(const StreamCloud& cloud, const tavrix_sim::SimCloud& sent)
{
    namespace kcl = korvanta::kcl;
    ASSERT_EQ(cloud.size(), sent.positions.size());
    EXPECT_EQ(cloud.header().get<kcl::SensorID>().value, sent.sensorId);
    EXPECT_EQ(cloud.header().get<kcl::Sequence>().value, sent.sequence);
    EXPECT_EQ(cloud.header().get<kcl::TimeStamp>().value, sent.timestamp);
    EXPECT_EQ((cloud.header().get<kcl::Dim<2, 0>>()[0]), sent.height);
    EXPECT_EQ((cloud.header().get<kcl::Dim<2, 0>>()[1]), sent.width);
    const auto& points = cloud.get<StreamCloudPoint>();
    const auto& intensities = cloud.get<StreamCloudIntensity>();
    for (std::size_t i = 0; i < sent.positions.size(); ++i) {
        if (points[i].x != sent.positions[i][0] || points[i].y != sent.positions[i][1] ||
            points[i].z != sent.positions[i][2] || intensities[i].value != sent.intensities[i]) {
            ADD_FAILURE() << "point " << i << " differs";
            return;
        }
    }
}

inline void expectTrackables(const Trackables& set, const tavrix_sim::SimTrackableList& sent)
{
    EXPECT_EQ(set.timestamp(), sent.timestamp);
    EXPECT_EQ(set.source(), sent.source);
    ASSERT_EQ(set.size(), sent.trackables.size());
    auto it = set.begin();
    for (const auto& t : sent.trackables) { // the generator sends ascending ids
        const auto entry = *it;
        EXPECT_EQ(entry.id.id, t.id);
        EXPECT_EQ(entry.frame.value, t.coordinateFrame);
        EXPECT_EQ(entry.timestamp.value, t.timestamp);
        EXPECT_EQ(entry.state.meta.get<korvanta::kcl::SensorID>().value, t.sensorId);
        const auto& s = entry.state;
        const float got[20] = {
            s.position.x(),     s.position.y(), s.position.z(),     s.velocity.x(),
            s.velocity.y(),     s.velocity.z(), s.acceleration.x(), s.acceleration.y(),
            s.acceleration.z(), s.centroid.x(), s.centroid.y(),     s.centroid.z(),
            s.length,           s.width,        s.height,           s.anchor.x(),
            s.anchor.y(),       s.anchor.z(),   s.heading,          s.headingRate};
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(got[i], t.values[i]) << "value " << i << " of track " << t.id;
        }
        EXPECT_EQ(entry.classification.to_ulong(), t.classification & 0x7FFF);
        EXPECT_EQ(entry.camera.value, t.cameraId);
        ++it;
    }
}

} // namespace stream_test
