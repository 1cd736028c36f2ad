// Frame rate of the 3-D view in a 1280 x 720 window (run under xvfb-run with
// Mesa's llvmpipe), drawing every frame (what the renderer can do; the view
// draws on demand, see scene_view_bench for what the operator sees): before
// every frame, four lidars' clouds of 115,200
// points are added and committed into the real render buffer on the render
// thread, and the point geometry copies them after the frame, as the
// render-time take does. A producer thread decodes-by-copy the next clouds
// meanwhile. The goal is at least 10 frames per second.
//
// Three runs: the view as shipped (the cloud drawn once); for comparison, the
// frame graph's first branch drawing the cloud as well; and the shipped view
// with 200 tracked objects that move on every take (boxes, id labels and
// trails), stored on the render thread and built on the GUI thread as the
// server context does. The goal there is at least 0.75 x the bare rate.

#include "messages/UiMsgBoard.h"
#include "qml/QmlRegistration.h"
#include "scene/DrawOnDemand.h"
#include "scene/TavrixPointcloudMapped.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PointcloudContext.h"

#include <Qt3DRender/QLayer>
#include <Qt3DRender/QLayerFilter>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int LIDARS = 4;
constexpr std::int64_t POINTS = 115200;
constexpr double GOAL_FPS = 10.0;
constexpr int OBJECTS = 200;

// 200 objects on a grid over the view, shifted a little on every take.
Trackables movingObjects(long take)
{
    Trackables set;
    const float shift = float(take % 50) * 0.05f;
    for (int i = 0; i < OBJECTS; ++i) {
        const float x = -24.0f + float(i % 20) * 2.5f + shift;
        const float y = -12.0f + float(i / 20) * 2.5f;
        korvanta::core::StateValues v(x, y, 1, 0, 0, 0, 0, 0, 0, x, y, 1, 1.6f, 0.8f, 1.7f, 0, 0, 0,
                                      0.3f, 0);
        set.insert(
            std::uint64_t(i + 1),
            TrackableRecord{korvanta::tavrix::CoordinateFrame(0), korvanta::kcl::TimeStamp{0},
                            TrackableState(v, korvanta::kcl::Compound<korvanta::kcl::SensorID>(
                                                  korvanta::kcl::SensorID{"s"})),
                            i % 2 ? korvanta::tavrix::Classification::person
                                  : korvanta::tavrix::Classification::passengerVehicle,
                            korvanta::kcl::CameraID{""}});
    }
    return set;
}

using CloudSet = std::vector<StreamCloud>;

// Builds cloud sets on its own thread, as the decoding pool would.
class Producer
{
public:
    Producer()
    {
        // Four sensors fanned out over the view, each a 360 x 320 block.
        for (int s = 0; s < LIDARS; ++s) {
            auto& points = templates[s];
            points.reserve(POINTS);
            for (std::int64_t i = 0; i < POINTS; ++i) {
                points.emplace_back((s % 2 ? 1.0f : -25.0f) + float(i % 360) * 0.067f,
                                    (s / 2 ? 1.0f : -14.0f) + float(i / 360) * 0.04f, 0.5f);
            }
        }
        thread = std::thread([this] { run(); });
    }
    ~Producer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    // The next set, or an empty one when none is ready.
    CloudSet take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ready.empty()) {
            return {};
        }
        CloudSet set = std::move(ready.front());
        ready.pop_front();
        wake.notify_all();
        return set;
    }

private:
    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || ready.size() < 3; });
                if (stopping) {
                    return;
                }
            }
            CloudSet set;
            for (int s = 0; s < LIDARS; ++s) {
                StreamCloud::storage_type columns;
                auto& points = columns.get<StreamCloudPoint>();
                auto& intensities = columns.get<StreamCloudIntensity>();
                points.reserve(POINTS);
                intensities.reserve(POINTS);
                for (const StreamCloudPoint& p : templates[s]) {
                    points.push_back(p);
                    intensities.push_back(StreamCloudIntensity{1.0f});
                }
                StreamCloudHeader header;
                header.get<korvanta::kcl::Dim<2, 0>>()[0] = 1;
                header.get<korvanta::kcl::Dim<2, 0>>()[1] = POINTS;
                header.get<korvanta::kcl::SensorID>().value = "lidar" + std::to_string(s);
                set.push_back(StreamCloud(std::move(header), std::move(columns)));
            }
            std::lock_guard<std::mutex> lock(mutex);
            ready.push_back(std::move(set));
        }
    }

    std::vector<StreamCloudPoint> templates[LIDARS];
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<CloudSet> ready;
    bool stopping = false;
    std::thread thread;
};

// The render-time take of the server context, reduced to the point cloud.
class BenchContext : public PointcloudContext
{
public:
    void start(QQuickWindow* window, TavrixRootEntity* sceneRoot)
    {
        root = sceneRoot;
        setRenderBuffer(std::make_shared<TavrixPointcloudMapped>());
        Q_EMIT dataConnected();
        connect(
            window, &QQuickWindow::beforeRendering, this,
            [this] {
                CloudSet set = producer.take();
                for (StreamCloud& cloud : set) {
                    renderBuffer()->addCloud(std::move(cloud));
                }
                renderBuffer()->commitFrame();
                if (withObjects) {
                    Trackables objects = movingObjects(++takes);
                    root->setTrackables(objects);
                }
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterRendering, this,
            [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        Q_EMIT dataUpdated();
                        root->updateTrackableShapes();
                        root->refreshTrackableIds(false);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { ++frames; }, Qt::DirectConnection);
    }
    std::atomic<long> frames{0};
    std::atomic<bool> withObjects{false};

private:
    Producer producer;
    TavrixRootEntity* root = nullptr;
    long takes = 0;
};

const QByteArray HOST_QML = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import SceneBench 1.0
Window {
    width: 1280; height: 720; visible: true
    BenchContext { id: serverContext; objectName: "serverContext" }
    PointCloudVisualizer { objectName: "visualizer"; anchors.fill: parent }
}
)";

struct Scene
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    BenchContext* context = nullptr;
    Qt3DRender::QLayerFilter* firstPassFilter = nullptr;
    QVector<Qt3DRender::QLayer*> textLayers;
};

Scene* scene = nullptr;

void waitFrames(long count)
{
    const long target = scene->context->frames + count;
    QElapsedTimer timer;
    timer.start();
    while (scene->context->frames < target && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_ViewFrameRate(benchmark::State& state)
{
    const bool drawnTwice = state.range(0) == 1;
    scene->context->withObjects = state.range(0) == 2;
    for (auto* layer : scene->textLayers) {
        if (drawnTwice) {
            scene->firstPassFilter->removeLayer(layer);
        } else {
            scene->firstPassFilter->addLayer(layer);
        }
    }
    waitFrames(5); // warm up with this frame graph
    const long first = scene->context->frames;
    for (auto _ : state) {
        waitFrames(1);
    }
    state.counters["fps"] =
        benchmark::Counter(double(scene->context->frames - first), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) == 2 ? "cloud drawn once, 200 tracked objects"
                   : drawnTwice        ? "cloud drawn twice"
                                       : "cloud drawn once (shipped)");
    scene->context->withObjects = false;
}
BENCHMARK(BM_ViewFrameRate)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

class FpsReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            fps[run.benchmark_name()] = run.counters.at("fps").value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, value] : fps) {
            std::cout << name << ": " << value << " fps, " << value / GOAL_FPS << " x the goal of "
                      << GOAL_FPS << " fps" << std::endl;
        }
        const auto bare = fps.find("BM_ViewFrameRate/0/iterations:60/real_time");
        const auto busy = fps.find("BM_ViewFrameRate/2/iterations:60/real_time");
        if (bare != fps.end() && busy != fps.end() && bare->second > 0) {
            std::cout << "200 tracked objects: " << busy->second << " fps beside " << bare->second
                      << " fps bare, " << busy->second / bare->second << " x (goal 0.75 x)"
                      << std::endl;
        }
    }

private:
    std::map<std::string, double> fps;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dataDir;
    qputenv("DOWNLOADS", (dataDir.path() + QLatin1Char('/')).toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    korvanta::tavrix::messaging::UiMsgBoard board;
    registerQmlTypes();
    qmlRegisterType<BenchContext>("SceneBench", 1, 0, "BenchContext");

    Scene built;
    scene = &built;
    QQmlComponent component(&built.engine);
    component.setData(HOST_QML, QUrl(QStringLiteral("qrc:/gui/qml/view/scene_bench_host.qml")));
    built.window.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!built.window) {
        std::cerr << qPrintable(component.errorString()) << std::endl;
        return 1;
    }
    built.context = built.window->findChild<BenchContext*>(QStringLiteral("serverContext"));
    auto* visualizer = built.window->findChild<QQuickItem*>(QStringLiteral("visualizer"));
    auto* root =
        qobject_cast<TavrixRootEntity*>(visualizer->property("rootQt3DEntity").value<QObject*>());
    built.firstPassFilter =
        root->findChild<Qt3DRender::QLayerFilter*>(QStringLiteral("firstPassTextFilter"));
    built.textLayers = built.firstPassFilter->layers();
    // Every frame drawn, as fast as the renderer goes.
    if (auto* frames = built.window->findChild<DrawOnDemand*>()) {
        frames->setActive(false);
    }
    built.context->start(built.window.get(), root);

    FpsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    built.window.reset();
    return 0;
}
