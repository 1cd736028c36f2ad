#pragma once

#include "sim_stream/FrameEncoder.h"
#include "sim_stream/SceneGenerator.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>

namespace tavrix_sim {

// The data stream of the simulated server: a listener on the monitor port and
// one on the configuration port; at a set rate every connected client of
// either gets one cloud per sensor and one object list, plain or encrypted
// with the security token, unless paused. Each frame goes out in one write
// with TCP_NODELAY.
// Frames are built on worker threads, so the listeners and the writes never
// wait for the encoding.
//
// Lives on one thread with an event loop; call it only there (SimStreamService
// wraps it for other threads).
class SimStreamServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        // 0: a free port, kept across restarts.
        quint16 monitorPort = 0;
        quint16 configurePort = 0;
        double rateHz = 10.0;
        int zlibLevel = 6;
        SceneGenerator::Options scene;
        std::optional<SimToken> token;
    };

    // A client that has this much unsent data gets no further frames until it
    // catches up, so a stalled client cannot grow the server's memory.
    static constexpr qint64 MAX_PENDING_BYTES = 64 * 1024 * 1024;

    explicit SimStreamServer(const Options& options, QObject* parent = nullptr);
    ~SimStreamServer() override;

    // Listens on both ports (again, on the same ports, when already started)
    // and starts sending. False with error set when a port cannot be taken.
    bool start(QString* error = nullptr);
    void stop();
    // Closes every data connection; the listeners stay.
    void dropConnections();
    // Stops the listeners and the connections and listens again on the same ports.
    bool restartListeners(QString* error = nullptr);
    // From the next frame on: encrypted with token, or plain when empty.
    void setToken(const std::optional<SimToken>& token);
    // Sends nothing for this long from now on (a stream that stalls): the
    // listeners and connections stay, the ticks go on unsent, and frames
    // built before the pause are dropped.
    void pauseFor(std::chrono::milliseconds duration);
    bool paused() const;
    // Asked at every tick: while it says false nothing is sent, as a server
    // that does not capture sends no clouds. Empty (the default): always send.
    void setCapturing(std::function<bool()> capturing);

    quint16 monitorPort() const { return monitorPort_; }
    quint16 configurePort() const { return configurePort_; }
    int clientCount() const { return clients_.size(); }
    // Ticks so far; the next tick number. A tick that comes while the frames
    // of the last one are still being built sends nothing.
    std::int64_t ticks() const { return tick_.load(); }

Q_SIGNALS:
    void clientConnected();
    void tickSent(qint64 tick);

private:
    bool listen(QString* error);
    void closeListeners();
    void accept(QTcpServer* server);
    void sendTick();
    void deliver(std::uint64_t generation, const QList<QByteArray>& frames);
    // Frames built before a token change or a drop are not sent.
    void newGeneration();
    void waitForEncoding();
    void sendFrame(const QByteArray& frame);

    Options options_;
    SceneGenerator generator_;
    FrameEncoder encoder_;
    QTcpServer monitor_;
    QTcpServer configure_;
    quint16 monitorPort_ = 0;
    quint16 configurePort_ = 0;
    QList<QTcpSocket*> clients_;
    QTimer timer_;
    std::atomic<std::int64_t> tick_{0};
    // The frames of the tick being built, if any, and the generation they
    // belong to.
    std::future<void> encoding_;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point pausedUntil_;
    std::function<bool()> capturing_;
};

} // namespace tavrix_sim
