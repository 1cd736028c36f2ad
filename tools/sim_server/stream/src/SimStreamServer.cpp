/*
 * Streams the simulated scene to every connected TCP client, on either of two ports, at a fixed
 * rate. A timer tick starts a background job that generates and encodes the frames, and the job
 * posts them back to this object's thread, where the sockets are written. At most one job is held
 * in encoding_ at a time. A generation number marks each job, so that frames built before a token
 * change, a pause or a drop of the clients are discarded when they arrive.
 */
#include "sim_stream/SimStreamServer.h"

#include <QMetaObject>

#include <cmath>
#include <vector>

namespace tavrix_sim {

SimStreamServer::SimStreamServer(const Options& options, QObject* parent)
    : QObject(parent)
    , options_(options)
    , generator_(options.scene)
    , encoder_(options.zlibLevel)
    , monitor_(this)
    , configure_(this)
    , timer_(this)
{
    QObject::connect(&monitor_, &QTcpServer::newConnection, this, [this]() { accept(&monitor_); });
    QObject::connect(&configure_, &QTcpServer::newConnection, this,
                     [this]() { accept(&configure_); });
    QObject::connect(&timer_, &QTimer::timeout, this, &SimStreamServer::sendTick);
    // A rate of zero or less falls back to 10 Hz, that is 100 ms. Very high rates are held at 1
    // ms, as an interval of 0 would fire on every pass of the event loop.
    const double rate = options_.rateHz > 0 ? options_.rateHz : 10.0;
    timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    timer_.setTimerType(Qt::PreciseTimer);
}

SimStreamServer::~SimStreamServer() { stop(); }

bool SimStreamServer::start(QString* error)
{
    // Closed first because QTcpServer refuses to listen while it is already listening. A failure
    // on the second port closes the first again, so no half-open server remains.
    closeListeners();
    if (!listen(error)) {
        closeListeners();
        return false;
    }
    timer_.start();
    return true;
}

// The timer stops first so that no new job starts; the running one is then waited for, since it
// uses this object's generator and encoder.
void SimStreamServer::stop()
{
    timer_.stop();
    waitForEncoding();
    closeListeners();
    dropConnections();
}

bool SimStreamServer::listen(QString* error)
{
    const auto take = [&](QTcpServer& server, quint16& port) {
        if (!server.listen(options_.address, port)) {
            if (error) {
                *error = server.errorString();
            }
            return false;
        }
        // Port 0 lets the system choose, and the chosen number is written back. The next listen()
        // then asks for the same port, and clients can reconnect where they were.
        port = server.serverPort();
        return true;
    };
    monitorPort_ = monitorPort_ ? monitorPort_ : options_.monitorPort;
    configurePort_ = configurePort_ ? configurePort_ : options_.configurePort;
    return take(monitor_, monitorPort_) && take(configure_, configurePort_);
}

void SimStreamServer::closeListeners()
{
    monitor_.close();
    configure_.close();
}

void SimStreamServer::dropConnections()
{
    newGeneration();
    // Iterates over a copy with the member already emptied: abort() can emit disconnected at once,
    // and that handler removes from clients_.
    const auto clients = clients_;
    clients_.clear();
    for (QTcpSocket* client : clients) {
        client->abort();
        client->deleteLater();
    }
}

bool SimStreamServer::restartListeners(QString* error)
{
    closeListeners();
    dropConnections();
    return listen(error);
}

void SimStreamServer::setToken(const std::optional<SimToken>& token)
{
    // Comes before the change, so that frames built with the old token are not delivered after it.
    newGeneration();
    options_.token = token;
}

void SimStreamServer::accept(QTcpServer* server)
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* client = server->nextPendingConnection()) {
        // Sockets start as children of their QTcpServer; here their ownership moves to this
        // object.
        client->setParent(this);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clients_.append(client);
        QObject::connect(client, &QTcpSocket::disconnected, this, [this, client]() {
            clients_.removeAll(client);
            client->deleteLater();
        });
        Q_EMIT clientConnected();
    }
}

void SimStreamServer::sendFrame(const QByteArray& frame)
{
    for (QTcpSocket* client : clients_) {
        // A client that reads too slowly misses whole frames. Its backlog stays bounded and the
        // frames it does get are complete.
        if (client->bytesToWrite() <= MAX_PENDING_BYTES) {
            client->write(frame);
        }
    }
}

// Frames already built are discarded too, so the silence begins at once. A new call replaces the
// earlier end time and does not add to it.
void SimStreamServer::pauseFor(std::chrono::milliseconds duration)
{
    newGeneration();
    pausedUntil_ = std::chrono::steady_clock::now() + duration;
}

bool SimStreamServer::paused() const { return std::chrono::steady_clock::now() < pausedUntil_; }

void SimStreamServer::setCapturing(std::function<bool()> capturing)
{
    capturing_ = std::move(capturing);
}

void SimStreamServer::sendTick()
{
    const std::int64_t tick = tick_.load();
    // encoding_ stays valid until deliver() or waitForEncoding() clears it, which keeps a second
    // job from starting. The capturing callback comes last and is asked only when the rest allows
    // sending.
    if (!clients_.isEmpty() && !encoding_.valid() && !paused() && (!capturing_ || capturing_())) {
        // Frames are built off this thread, so that its event loop keeps
        // writing to the clients meanwhile; a tick that comes while the last
        // one is still being built is skipped (the tick counter still moves).
        const std::uint64_t generation = generation_;
        // The job takes its own copies of tick, generation and token, so it does not read members
        // that this thread may change.
        encoding_ =
            std::async(std::launch::async, [this, tick, generation, token = options_.token] {
                const auto frameOf = [this, &token](const std::string& message) {
                    const std::string frame = token ? encoder_.encryptedFrame(message, *token)
                                                    : encoder_.plainFrame(message);
                    return QByteArray(frame.data(), static_cast<int>(frame.size()));
                };
                // One thread per cloud: one thread encodes 8 large clouds in well
                // over a tick.
                std::vector<std::future<QByteArray>> clouds;
                for (int sensor = 0; sensor < generator_.cloudCount(); ++sensor) {
                    clouds.push_back(std::async(std::launch::async, [this, frameOf, sensor, tick] {
                        return frameOf(FrameEncoder::cloudMessage(generator_.cloud(sensor, tick)));
                    }));
                }
                QList<QByteArray> frames;
                // Collected in sensor order, whichever thread finishes first; the object list
                // always follows the clouds.
                for (auto& cloud : clouds) {
                    frames.append(cloud.get());
                }
                frames.append(frameOf(FrameEncoder::trackableMessage(generator_.trackables(tick))));
                // Posted while this server exists: stop() waits for this job.
                QMetaObject::invokeMethod(
                    this, [this, generation, frames] { deliver(generation, frames); },
                    Qt::QueuedConnection);
            });
    }
    // Moves on even when nothing was sent, so scene time keeps running through pauses and skipped
    // ticks.
    tick_.store(tick + 1);
    Q_EMIT tickSent(tick);
}

void SimStreamServer::deliver(std::uint64_t generation, const QList<QByteArray>& frames)
{
    // A stale delivery must leave before encoding_ is cleared, since that may already hold a newer
    // job. If job 4 was queued when a token change made the generation 5, its frames end here.
    if (generation != generation_) {
        return; // built before a token change or a drop: not for today's clients
    }
    encoding_ = std::future<void>();
    for (const QByteArray& frame : frames) {
        sendFrame(frame);
    }
}

void SimStreamServer::newGeneration()
{
    waitForEncoding();
    ++generation_;
}

// Blocking here cannot deadlock with the job, which only queues its delivery and does not wait for
// this thread. The queued call may still arrive later, which is why newGeneration() also raises
// the number.
void SimStreamServer::waitForEncoding()
{
    if (encoding_.valid()) {
        encoding_.wait();
        encoding_ = std::future<void>();
    }
}

} // namespace tavrix_sim
