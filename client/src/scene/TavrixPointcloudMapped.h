#pragma once

#include "scene/LidarDataMapped.h"
#include "stream/StreamCloud.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The render buffer of the live point cloud. It keeps the newest cloud of
// every sensor and, before each rendered frame, turns the fresh ones into one
// position array and one colour array: one colour per sensor (chosen in the
// colour model or handed out from its default list), all white, or nothing,
// as the UI message board's "POINTCLOUD_RENDERING" key says ("SPLIT",
// "FUSED", "HIDDEN"; any other text means FUSED).
//
// Thread rules: addCloud and commitFrame run on the render thread, the colour,
// visibility and mode setters on the GUI thread; all take `mutex`, so a
// rebuild never sees a colour map or the hidden set half changed. Build and
// destroy it on the GUI thread (it subscribes to the colour model and the
// board there).
class TavrixPointcloudMapped : public LidarDataMapped
{
    Q_OBJECT

public:
    enum RenderMode { SPLIT = 1, FUSED = 2, HIDDEN = 3 };

    // Steady-clock time in nanoseconds; replaceable so that ages can be
    // tested without sleeping.
    using Clock = std::function<std::int64_t()>;

    // A stream from which nothing (no cloud, no other result) was taken for
    // longer than this at a rebuild has stalled: every cloud is dropped.
    static constexpr std::int64_t MAX_CLOUD_AGE_MS = 500;
    // While clouds flow, a sensor's cloud stays until its next one: decoding
    // under load delivers one sensor's clouds late now and then, and dropping
    // them blanked that sensor. Only a sensor silent this long while others
    // go on loses its cloud.
    static constexpr std::int64_t MAX_SENSOR_SILENCE_MS = 5000;

    TavrixPointcloudMapped();
    ~TavrixPointcloudMapped() override;

    // A buffer shared with the render thread, which may drop the last share
    // while the GUI thread delivers a colour change to it: the last release
    // off the buffer's own thread leaves its end to that thread's event loop.
    static std::shared_ptr<TavrixPointcloudMapped> makeShared();

    // Stores the cloud as its sensor's newest, replacing the previous one.
    void addCloud(StreamCloud&& cloud);
    // A take brought results: the stream flows, though the clouds behind
    // them may still be decoding. A starved client takes seldom, and a take
    // of an object list alone dropped every cloud as stalled.
    void noteResultsTaken();
    // The data connection was cut and is being made again (held true): the
    // clouds kept are drawn until the next ones come, however long that
    // takes, and the time until then does not age them; what is still taken
    // meanwhile (decoded before the cut) counts as taken when the hold began.
    // Held false (the stream's results are back, or it stopped or went
    // elsewhere), the clouds age on from where they were.
    void holdClouds(bool held);
    // Rebuilds `vertices` and `colors` from the clouds kept (see above).
    void commitFrame();
    // Mean age in ms of the clouds kept at the last rebuild; 100 until known.
    unsigned framePeriod() const;

    const Layout& attributes() const override;
    int vertexCount() const override;

    void setClock(Clock clock);

public Q_SLOTS:
    void setCustomSensorColors(const QJsonArray& colors);
    void setCustomSensorColor(const QJsonObject& color);
    void updateSensorsToHide(const std::string& sensorName, bool show);
    void setRenderMode(const QVariant& mode);

private:
    struct CloudEntry
    {
        StreamCloud cloud;
        std::int64_t arrivalNs = 0;
    };

    QRgb colorForSensor(const std::string& sensorId);
    std::int64_t heldNow() const;

    std::map<std::string, std::unique_ptr<CloudEntry>> clouds_;
    std::map<std::string, QRgb> sensorColors_;
    std::uint32_t paletteIndex_ = 0;
    int framePeriod_ = 0;
    // When results were last taken (steady clock, ns); 0 before.
    std::int64_t resultsTakenNs_ = 0;
    // Whether the clouds are held, and since when.
    bool held_ = false;
    std::int64_t heldSinceNs_ = 0;
    std::set<std::string> hiddenSensors_;
    std::vector<QColor> palette_;
    int renderMode_ = SPLIT;
    Clock clock_;
};
