// What the operator sees of the 3-D view, and what it costs, under Xvfb with
// Mesa's llvmpipe (run under xvfb-run, pinned to the cores to measure on):
// the client's view (PointCloudVisualizer.qml with the real server context
// and data stream) in a 1280 x 720 window, fed by a stream server in a
// process of its own (this program started with --serve) that sends the
// simulated server's sites: the demonstration site (two lidars of 32 x 1800
// points and five moving objects, 10 Hz) and four lidars.
//
// Per phase: the client's processor time (this process, all its threads:
// GUI, render, data, decoding, llvmpipe), the frames the window presented and
// the distinct ones among them (a presented frame whose cloud is new: the
// cloud that went into the frame is recognised by the first point of each
// lidar's block, which the server reports with each send), and each new
// cloud's latency from the server's send (loopback: its arrival at the
// client) to the presentation of the frame that shows it. The clouds the
// server sent, those the takes put in the render buffer and those shown are
// counted side by side: a cloud taken and not shown was replaced before a
// frame drew it, one sent and not taken was overtaken by a newer cloud of its
// lidar before a take (or dropped in decoding).
//
// Phases: the demonstration site streaming; the same connection idle (the
// server stops sending); four lidars streaming. Each runs with the view
// drawing on demand and, as the peer, drawing every frame (the view before it
// drew on demand). Goals: idle at most 5 % of a core; at least 7 distinct
// frames a second of the demonstration site on 2 cores (the stream sends
// 10).
//
// Run it with taskset around xvfb-run, so that the X server, which receives
// every presented frame, works on the cores measured too:
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1280x800x24" scene_view_bench
//
// TAVRIX_VIEW_BENCH_SECONDS sets each phase's measured time (10 by default).

#include "BenchMachine.h"

#include "app/AllocatorTuning.h"
#include "app/ClientObjects.h"
#include "scene/DrawOnDemand.h"
#include "scene/PointcloudGeometry.h"
#include "scene/TavrixPointcloudMapped.h"
#include "server_context/TavrixPointcloudContext.h"
#include "stream/RawDataToCloudConverter.h"

#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SceneGenerator.h>

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int ROWS = 32;
constexpr int COLUMNS = 1800;
constexpr int POINTS = ROWS * COLUMNS;
constexpr int RATE_HZ = 10;
constexpr double IDLE_GOAL_PERCENT = 5.0;
constexpr double DISTINCT_GOAL_FPS = 7.0;

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pages this process touched for the first time (or again after handing
// them back): a render pass that gets fresh memory for every frame pays
// for each page in the kernel.
double minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

tavrix_sim::SceneGenerator::Options siteOptions(int lidars)
{
    tavrix_sim::SceneGenerator::Options options;
    options.rows = ROWS;
    options.columns = COLUMNS;
    options.objects = 5;
    if (lidars == 2) {
        // The demonstration site's lidars.
        options.lidars = {{"lidar_1", -5.f, 0.f}, {"lidar_2", 5.f, 0.f}};
    } else {
        options.sensors = lidars;
    }
    return options;
}

// --- The stream server (this program with --serve <lidars>) ---------------

// Sends one cloud per lidar and an object list at 10 Hz to the one client,
// each tick in one go as the simulated server does, and reports each tick on
// its standard output after the writes: "tick <n> <send ns> <x y z of each
// cloud's first point>". "pause" and "resume" on its standard input stop and
// restart the sending; it ends with its input.
int serve(int argc, char** argv, int lidars)
{
    // The server is another machine for the client: it compresses on the
    // cores the client was not given, where there are any, so the client's
    // figures are those of its own cores.
    cpu_set_t given;
    if (sched_getaffinity(0, sizeof(given), &given) == 0) {
        cpu_set_t others;
        CPU_ZERO(&others);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &given)) {
                CPU_SET(cpu, &others);
            }
        }
        if (CPU_COUNT(&others) > 0) {
            sched_setaffinity(0, sizeof(others), &others);
        }
    }
    QCoreApplication app(argc, argv);
    const tavrix_sim::SceneGenerator generator(siteOptions(lidars));
    const tavrix_sim::FrameEncoder encoder(1);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    std::printf("port %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    QTcpSocket* client = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* next = server.nextPendingConnection()) {
            next->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            client = next;
        }
    });
    bool paused = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof(line) - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        paused = std::string(line).find("pause") != std::string::npos;
    });
    std::int64_t tick = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / RATE_HZ);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++tick;
        if (!client || paused || client->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        std::string report;
        for (int s = 0; s < generator.cloudCount(); ++s) {
            const tavrix_sim::SimCloud cloud = generator.cloud(s, tick);
            const std::string frame =
                encoder.plainFrame(tavrix_sim::FrameEncoder::cloudMessage(cloud));
            client->write(frame.data(), qint64(frame.size()));
            const auto& p = cloud.positions.front();
            report += " " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                      std::to_string(p[2]);
        }
        const std::string objects = encoder.plainFrame(
            tavrix_sim::FrameEncoder::trackableMessage(generator.trackables(tick)));
        client->write(objects.data(), qint64(objects.size()));
        client->flush();
        std::printf("tick %lld %lld%s\n", static_cast<long long>(tick),
                    static_cast<long long>(steadyNs()), report.c_str());
        std::fflush(stdout);
    });
    timer.start();
    return app.exec();
}

// --- The client side --------------------------------------------------------

// A stream server process and what it reported of its sends.
class StreamServer
{
public:
    explicit StreamServer(int lidars) : lidars_(lidars)
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--serve"), QString::number(lidars)});
        QElapsedTimer waited;
        waited.start();
        while (port_ == 0 && waited.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
        }
    }
    ~StreamServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    quint16 port() const { return port_; }
    int lidars() const { return lidars_; }
    // The last tick the server reported (GUI thread).
    std::int64_t lastTick() const { return lastTick_; }
    void setPaused(bool paused) { process_.write(paused ? "pause\n" : "resume\n"); }

    struct Send
    {
        std::int64_t tick = 0;
        std::int64_t ns = 0;
    };
    // The send of the cloud of lidar block whose first point is (x, y, z):
    // the height too, as the first points of the four lidars' clouds lie on
    // the edge of the area where x is clamped, the same each tick.
    bool sendOf(float x, float y, float z, Send& send) const
    {
        const auto found = sends_.find({x, y, z});
        if (found == sends_.end()) {
            return false;
        }
        send = found->second;
        return true;
    }

private:
    void read()
    {
        while (process_.canReadLine()) {
            const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
            if (words.value(0) == "port") {
                port_ = quint16(words.value(1).toUInt());
            } else if (words.value(0) == "tick" && words.size() >= 3 + 3 * lidars_) {
                const Send send{words[1].toLongLong(), words[2].toLongLong()};
                lastTick_ = send.tick;
                for (int s = 0; s < lidars_; ++s) {
                    sends_[{words[3 + 3 * s].toFloat(), words[4 + 3 * s].toFloat(),
                            words[5 + 3 * s].toFloat()}] = send;
                }
                // A cloud that was not shown within these ticks never will be.
                while (sends_.size() > std::size_t(lidars_) * 200) {
                    sends_.erase(std::min_element(sends_.begin(), sends_.end(),
                                                  [](const auto& a, const auto& b) {
                                                      return a.second.tick < b.second.tick;
                                                  }));
                }
            }
        }
    }

    int lidars_;
    QProcess process_;
    quint16 port_ = 0;
    std::int64_t lastTick_ = 0;
    // The server's text of a float has 6 decimals; the cloud's point is read
    // back rounded the same way.
    std::map<std::tuple<float, float, float>, Send> sends_;
};

float rounded(float value) { return std::stof(std::to_string(value)); }

// Follows which clouds each take puts in the render buffer and which clouds
// each presented frame shows. A take (render thread, before a frame is drawn)
// rebuilds the render buffer; the geometry copies the buffer as the window
// prepares a frame (the context's dataUpdated, GUI thread, before the 3-D
// view is prepared), and Qt3D takes the copy into that frame; the render
// thread carries that frame's clouds from its synchronisation to its
// presentation (frameSwapped). The clouds shown are read from the geometry's
// copy, not from the render buffer: the render thread takes the next results
// into the buffer while the GUI thread prepares a frame.
//
// The render pass is timed apart for the frames that show a new cloud and
// for the others: drawing on demand, a frame asked for only to take stream
// results has Qt3D draw nothing, and one median of both kinds followed
// whichever kind happened to be the more frequent.
class PresentationLog : public QObject
{
public:
    void attach(QQuickWindow* window, TavrixPointcloudContext* context,
                PointcloudGeometry* geometry)
    {
        geometry_ = geometry;
        // After the geometry's own connections, so that the copy is made.
        connect(context, &PointcloudContext::dataConnected, this, [this, context] {
            if (!updates_) {
                updates_ =
                    connect(context, &PointcloudContext::dataUpdated, this, [this] { onCopied(); });
            }
        });
        // After the context's own take.
        connect(
            context, &PointcloudContext::beforeRendering, this,
            [this, context] { onTaken(*context); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterAnimating, this, [this] { prepared_.store(copied_); },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this, [this] { synchronised_ = prepared_; },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { onPresented(); },
            Qt::DirectConnection);
        // The render thread's pass: Qt3D's drawing and Qt Quick's.
        connect(
            window, &QQuickWindow::beforeRendering, this, [this] { renderStart_ = steadyNs(); },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterRendering, this,
            [this] { renderMs_ = double(steadyNs() - renderStart_) / 1e6; }, Qt::DirectConnection);
    }
    void setServer(const StreamServer* server) { server_ = server; }

    struct Figures
    {
        long presented = 0;
        long distinct = 0;
        std::vector<double> latenciesMs;
        // The render pass of the presented frames that show a new cloud, and
        // of the others.
        std::vector<double> renderMs;
        std::vector<double> otherRenderMs;
        // Clouds the takes put in the render buffer.
        long takenClouds = 0;
    };
    // Starts counting afresh.
    void restart()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        figures_ = Figures();
        takenKeys_.clear();
    }
    // GUI thread.
    Figures figures() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Figures f = figures_;
        // By send and block, as the clouds shown.
        std::set<std::pair<std::int64_t, int>> taken;
        for (const auto& [x, y, z, block] : takenKeys_) {
            StreamServer::Send send;
            if (server_ && server_->sendOf(x, y, z, send)) {
                taken.insert({send.tick, block});
            }
        }
        f.takenClouds = long(taken.size());
        return f;
    }

private:
    // A cloud in the render buffer: its send and its lidar's block.
    struct Cloud
    {
        StreamServer::Send send;
        int block = 0;
    };
    struct Generation
    {
        std::uint64_t number = 0;
        std::vector<Cloud> clouds;
    };

    // The positions the geometry holds: its position attribute's buffer.
    QByteArray geometryPositions() const
    {
        for (const Qt3DRender::QAttribute* attribute : geometry_->attributes()) {
            if (attribute->name() == Qt3DRender::QAttribute::defaultPositionAttributeName() &&
                attribute->buffer()) {
                return attribute->buffer()->data().left(int(attribute->count()) * 12);
            }
        }
        return {};
    }

    // Render thread, right after a take: the first point of each lidar's
    // block in the buffer names its cloud (the server's text of it).
    void onTaken(const TavrixPointcloudContext& context)
    {
        const auto buffer = context.sharedRenderBuffer();
        if (!buffer) {
            return;
        }
        std::vector<std::tuple<float, float, float, int>> keys;
        {
            std::lock_guard<std::recursive_mutex> lock(buffer->mutex);
            const int blocks = buffer->vertices.size() / (POINTS * 12);
            for (int b = 0; b < blocks; ++b) {
                float p[3];
                std::memcpy(p, buffer->vertices.constData() + std::size_t(b) * POINTS * 12, 12);
                keys.emplace_back(rounded(p[0]), rounded(p[1]), rounded(p[2]), b);
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        takenKeys_.insert(keys.begin(), keys.end());
    }

    // GUI thread, right after the geometry copied the render buffer.
    void onCopied()
    {
        if (!geometry_ || !server_) {
            return;
        }
        const QByteArray positions = geometryPositions();
        std::vector<Cloud> clouds;
        const int blocks = positions.size() / (POINTS * 12);
        for (int b = 0; b < blocks; ++b) {
            float p[3];
            std::memcpy(p, positions.constData() + std::size_t(b) * POINTS * 12, 12);
            StreamServer::Send send;
            if (server_->sendOf(rounded(p[0]), rounded(p[1]), rounded(p[2]), send)) {
                clouds.push_back({send, b});
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::int64_t> ticks;
        for (const auto& c : clouds) {
            ticks.push_back(c.send.tick);
        }
        std::vector<std::int64_t> lastTicks;
        for (const auto& c : generations_[copied_ % GENERATIONS].clouds) {
            lastTicks.push_back(c.send.tick);
        }
        if (ticks == lastTicks) {
            return;
        }
        const std::uint64_t next = copied_ + 1;
        generations_[next % GENERATIONS] = Generation{next, clouds};
        copied_ = next;
    }

    // Render thread.
    void onPresented()
    {
        const std::int64_t now = steadyNs();
        std::lock_guard<std::mutex> lock(mutex_);
        ++figures_.presented;
        bool fresh = false;
        const auto count = qScopeGuard(
            [&] { (fresh ? figures_.renderMs : figures_.otherRenderMs).push_back(renderMs_); });
        if (synchronised_ == shown_) {
            return;
        }
        shown_ = synchronised_;
        const Generation& generation = generations_[shown_ % GENERATIONS];
        if (generation.number != shown_) {
            return; // overwritten by later copies: cannot be told
        }
        for (const Cloud& cloud : generation.clouds) {
            if (shownClouds_.insert({cloud.send.tick, cloud.block}).second) {
                fresh = true;
                figures_.latenciesMs.push_back(double(now - cloud.send.ns) / 1e6);
            }
        }
        figures_.distinct += fresh ? 1 : 0;
        while (shownClouds_.size() > 4000) {
            shownClouds_.erase(shownClouds_.begin());
        }
    }

    PointcloudGeometry* geometry_ = nullptr;
    const StreamServer* server_ = nullptr;
    QMetaObject::Connection updates_;
    mutable std::mutex mutex_;
    // The last copies, by number. Clouds arrive faster than a loaded
    // llvmpipe presents, so many copies are made while one frame goes from
    // its synchronisation to its presentation; keeping only two made most
    // presented frames look overtaken and left them out of the count.
    static constexpr std::uint64_t GENERATIONS = 256;
    Generation generations_[GENERATIONS];
    std::uint64_t copied_ = 0;
    std::atomic<std::uint64_t> prepared_{0};
    std::uint64_t synchronised_ = 0;
    std::uint64_t shown_ = 0;
    std::int64_t renderStart_ = 0;
    double renderMs_ = 0;
    // The clouds shown so far, by tick and block.
    std::set<std::pair<std::int64_t, int>> shownClouds_;
    // The clouds taken in this phase, by their first point and block.
    std::set<std::tuple<float, float, float, int>> takenKeys_;
    Figures figures_;
};

const QByteArray HOST_QML = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
Window {
    width: 1280; height: 720; visible: true
    PointcloudContext { id: serverContext; objectName: "serverContext" }
    PointCloudVisualizer { objectName: "visualizer"; anchors.fill: parent }
}
)";

struct View
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    TavrixPointcloudContext* context = nullptr;
    DrawOnDemand* drawOnDemand = nullptr;
    PresentationLog log;
};

View* view = nullptr;
std::unique_ptr<StreamServer> demoServer;
std::unique_ptr<StreamServer> fourServer;

double phaseSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("TAVRIX_VIEW_BENCH_SECONDS");
    return seconds > 0 ? seconds : 10;
}

// Runs the event loop as the client does, waking only for its events.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void connectTo(StreamServer& server)
{
    view->log.setServer(&server);
    // Stopped first: a running stream would only be aimed anew (the context
    // waits for its command connection's mode).
    view->context->disconnectFromDataServer();
    view->context->connectToTcpDataServer(QStringLiteral("127.0.0.1"), server.port());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

enum Phase { Demo = 0, Idle = 1, Four = 2 };

// Phase results by [on demand / every frame][phase].
std::map<std::pair<int, int>, std::map<std::string, double>> results;

void BM_View(benchmark::State& state)
{
    const bool onDemand = state.range(0) == 1;
    const auto phase = Phase(state.range(1));
    view->drawOnDemand->setActive(onDemand);
    StreamServer& server = phase == Four ? *fourServer : *demoServer;
    if (view->context->dataPort() != server.port()) {
        connectTo(server);
    }
    server.setPaused(phase == Idle);
    // Streaming: the view fills; idle: past the clearing of stale results
    // (drawing on demand: once the view has settled).
    runFor(phase == Idle ? 2.0 : 3.0);
    for (int waited = 0; phase == Idle && onDemand && !view->drawOnDemand->settled() && waited < 60;
         ++waited) {
        runFor(0.5);
    }
    for (auto _ : state) {
        view->log.restart();
        const std::int64_t tick0 = server.lastTick();
        const double cpu0 = cpuSeconds();
        const double faults0 = minorPageFaults();
        QElapsedTimer wall;
        wall.start();
        runFor(phaseSeconds());
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        const double faults = minorPageFaults() - faults0;
        const PresentationLog::Figures f = view->log.figures();
        state.SetIterationTime(seconds);
        auto& r = results[{int(onDemand), int(phase)}];
        r["cpu%"] = 100.0 * cpu / seconds;
        r["presented/s"] = double(f.presented) / seconds;
        r["distinct/s"] = double(f.distinct) / seconds;
        r["clouds sent/s"] =
            phase == Idle ? 0.0 : double(server.lastTick() - tick0) * server.lidars() / seconds;
        r["clouds taken/s"] = double(f.takenClouds) / seconds;
        r["clouds shown/s"] = double(f.latenciesMs.size()) / seconds;
        r["cpu ms/distinct"] = f.distinct > 0 ? 1000.0 * cpu / double(f.distinct) : 0;
        r["latency median ms"] = percentile(f.latenciesMs, 0.5);
        r["latency p95 ms"] = percentile(f.latenciesMs, 0.95);
        r["render pass median ms"] = percentile(f.renderMs, 0.5);
        r["render pass p95 ms"] = percentile(f.renderMs, 0.95);
        r["page faults/presented"] = f.presented > 0 ? faults / double(f.presented) : 0;
        r["other frames /s"] = double(f.otherRenderMs.size()) / seconds;
        r["other frames' render pass median ms"] = percentile(f.otherRenderMs, 0.5);
        if (const auto converter = view->context->converter()) {
            const auto drops = converter->dropCounts();
            std::uint64_t dropped = 0;
            for (const std::uint64_t n : drops.frames) {
                dropped += n;
            }
            r["frames cut"] = double(converter->framesCut());
            r["frames dropped"] = double(dropped);
        }
        for (const auto& [name, value] : r) {
            state.counters[name] = value;
        }
    }
    state.SetLabel(std::string(onDemand ? "on demand" : "every frame") + ", " +
                   (phase == Demo   ? "demonstration site, 2 x 57,600 points at 10 Hz"
                    : phase == Idle ? "connected, idle"
                                    : "four lidars, 4 x 57,600 points at 10 Hz"));
}
BENCHMARK(BM_View)
    ->ArgsProduct({{1, 0}, {Demo, Idle, Four}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void printSummary()
{
    const auto value = [](int onDemand, Phase phase, const char* name) {
        const auto r = results.find({onDemand, int(phase)});
        return r == results.end() ? 0.0 : r->second[name];
    };
    const auto row = [&](const char* what, Phase phase, const char* name) {
        const double ours = value(1, phase, name);
        const double peer = value(0, phase, name);
        std::printf("%-56s %10.1f %12.1f %8.2fx\n", what, ours, peer, ours > 0 ? peer / ours : 0.0);
    };
    std::printf("\n%-56s %10s %12s %9s\n", "3-D view (llvmpipe, 1280 x 720)", "on demand",
                "every frame", "peer/ours");
    row("idle, connected: cpu % of a core", Idle, "cpu%");
    row("idle: frames presented /s", Idle, "presented/s");
    row("demo site: distinct frames /s", Demo, "distinct/s");
    row("demo site: clouds sent /s", Demo, "clouds sent/s");
    row("demo site: clouds taken into the render buffer /s", Demo, "clouds taken/s");
    row("demo site: clouds shown /s", Demo, "clouds shown/s");
    row("demo site: frames presented /s", Demo, "presented/s");
    row("demo site: cpu % of a core", Demo, "cpu%");
    row("demo site: cpu ms per distinct frame", Demo, "cpu ms/distinct");
    row("demo site: latency median ms", Demo, "latency median ms");
    row("demo site: latency p95 ms", Demo, "latency p95 ms");
    row("demo site: render pass of a distinct frame, median ms", Demo, "render pass median ms");
    row("demo site: render pass of a distinct frame, p95 ms", Demo, "render pass p95 ms");
    row("demo site: other frames /s", Demo, "other frames /s");
    row("demo site: other frames' render pass median ms", Demo,
        "other frames' render pass median ms");
    row("demo site: page faults per presented frame", Demo, "page faults/presented");
    row("four lidars: distinct frames /s", Four, "distinct/s");
    row("four lidars: clouds sent /s", Four, "clouds sent/s");
    row("four lidars: clouds taken into the render buffer /s", Four, "clouds taken/s");
    row("four lidars: clouds shown /s", Four, "clouds shown/s");
    row("four lidars: cpu % of a core", Four, "cpu%");
    row("four lidars: cpu ms per distinct frame", Four, "cpu ms/distinct");
    row("four lidars: latency median ms", Four, "latency median ms");
    row("four lidars: latency p95 ms", Four, "latency p95 ms");
    row("four lidars: render pass of a distinct frame, median ms", Four, "render pass median ms");
    row("four lidars: render pass of a distinct frame, p95 ms", Four, "render pass p95 ms");
    row("four lidars: other frames /s", Four, "other frames /s");
    row("four lidars: page faults per presented frame", Four, "page faults/presented");
    const double idle = value(1, Idle, "cpu%");
    const double distinct = value(1, Demo, "distinct/s");
    std::printf("goal idle <= %.0f %% of a core: %.1f %% (%s)\n", IDLE_GOAL_PERCENT, idle,
                idle <= IDLE_GOAL_PERCENT ? "met" : "NOT met");
    std::printf("goal demo site >= %.1f distinct frames/s: %.1f (%s); the stream's %d\n",
                DISTINCT_GOAL_FPS, distinct, distinct >= DISTINCT_GOAL_FPS ? "met" : "NOT met",
                RATE_HZ);
    const double taken = value(1, Demo, "clouds taken/s");
    const double shown = value(1, Demo, "clouds shown/s");
    std::printf("demo site, on demand: clouds taken %.1f/s, shown %.1f/s, taken and not shown "
                "%.1f/s\n",
                taken, shown, std::max(0.0, taken - shown));
    bench_machine::printMachine();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--serve") {
            return serve(argc, argv, std::atoi(argv[i + 1]));
        }
    }
    // The view is measured with the allocator set as the client sets it; the
    // stream server above stands for another program and keeps the defaults.
    startup::keepFrameMemoryInHeap();
    QTemporaryDir dataDir;
    qputenv("DOWNLOADS", (dataDir.path() + QLatin1Char('/')).toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ClientObjects objects;

    View built;
    view = &built;
    QQmlComponent component(&built.engine);
    component.setData(HOST_QML, QUrl(QStringLiteral("qrc:/gui/qml/view/view_bench_host.qml")));
    built.window.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!built.window) {
        std::cerr << qPrintable(component.errorString()) << std::endl;
        return 1;
    }
    built.context =
        built.window->findChild<TavrixPointcloudContext*>(QStringLiteral("serverContext"));
    built.drawOnDemand = built.window->findChild<DrawOnDemand*>(QStringLiteral("drawOnDemand"));
    auto* geometry =
        built.window->findChild<PointcloudGeometry*>(QStringLiteral("pointcloudGeometry"));
    if (!built.context || !built.drawOnDemand || !geometry) {
        std::cerr << "no server context or view" << std::endl;
        return 1;
    }
    built.log.attach(built.window.get(), built.context, geometry);
    demoServer = std::make_unique<StreamServer>(2);
    fourServer = std::make_unique<StreamServer>(4);
    if (demoServer->port() == 0 || fourServer->port() == 0) {
        std::cerr << "the stream servers did not start" << std::endl;
        return 1;
    }
    runFor(2.0);

    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    built.context->disconnectFromDataServer();
    demoServer.reset();
    fourServer.reset();
    built.window.reset();
    return 0;
}
