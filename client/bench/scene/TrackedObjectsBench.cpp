// The GUI pass over 200 tracked objects (updateTrackableShapes, then
// refreshTrackableIds), in steady state (the same ids every pass) and with
// all ids new on every pass (boxes recycled from ids idle for 500 ms).
// Next to it, the bare cost of storing the set, for scale.
#include "../../tests/scene/SceneObjects.h"
#include "scene/TavrixRootEntity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>

namespace {

constexpr int OBJECTS = 200;

Trackables objects(std::uint64_t firstId, float shift)
{
    Trackables set;
    for (int i = 0; i < OBJECTS; ++i) {
        const float x = float(i % 20) * 2.5f + shift;
        const float y = float(i / 20) * 2.5f;
        korvanta::core::StateValues v(x, y, 1, 0, 0, 0, 0, 0, 0, x, y, 1, 1.6f, 0.8f, 1.7f, 0, 0, 0,
                                      0.3f, 0);
        set.insert(
            firstId + std::uint64_t(i),
            TrackableRecord{korvanta::tavrix::CoordinateFrame(0), korvanta::kcl::TimeStamp{0},
                            TrackableState(v, korvanta::kcl::Compound<korvanta::kcl::SensorID>(
                                                  korvanta::kcl::SensorID{"s"})),
                            korvanta::tavrix::Classification::person, korvanta::kcl::CameraID{""}});
    }
    return set;
}

struct Scene
{
    TavrixRootEntity root;
    std::int64_t nowNs = 1'000'000'000'000;
    Scene()
    {
        scene_test::addSceneObjects(&root);
        Tavrix3DShapeOutlined::setClock([this] { return nowNs; });
    }
    ~Scene() { Tavrix3DShapeOutlined::setClock({}); }
};

// Arg 0: the same 200 ids each pass; arg 1: 200 new ids each pass, 600 ms
// apart, so every box is recycled.
void BM_GuiPass(benchmark::State& state)
{
    const bool newIds = state.range(0) != 0;
    Scene scene;
    std::uint64_t first = 1;
    Trackables warm = objects(first, 0);
    scene.root.setTrackables(warm);
    scene.root.updateTrackableShapes();
    scene.root.refreshTrackableIds(false);
    long pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (newIds) {
            first += OBJECTS;
            scene.nowNs += 600'000'000;
        } else {
            scene.nowNs += 30'000'000;
        }
        Trackables set = objects(first, float(++pass % 10) * 0.1f);
        scene.root.setTrackables(set);
        state.ResumeTiming();
        scene.root.updateTrackableShapes();
        scene.root.refreshTrackableIds(false);
        QCoreApplication::processEvents();
    }
    state.SetLabel(newIds ? "200 objects, all ids new (recycling)" : "200 objects, steady");
}
BENCHMARK(BM_GuiPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dataDir;
    qputenv("DOWNLOADS", (dataDir.path() + QLatin1Char('/')).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
