#include "sim_stream/SimStreamServer.h"

#include <cmath>

namespace tavrix_sim {

SimStreamServer::SimStreamServer(const Options& options, QObject* parent)
    : QObject(parent), options_(options), generator_(options.scene), encoder_(options.zlibLevel),
      monitor_(this), configure_(this), timer_(this)
{
    QObject::connect(&monitor_, &QTcpServer::newConnection, this, [this]() { accept(&monitor_); });
    QObject::connect(&configure_, &QTcpServer::newConnection, this,
                     [this]() { accept(&configure_); });
    QObject::connect(&timer_, &QTimer::timeout, this, &SimStreamServer::sendTick);
    const double rate = options_.rateHz > 0 ? options_.rateHz : 10.0;
    timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    timer_.setTimerType(Qt::PreciseTimer);
}

SimStreamServer::~SimStreamServer()
{
    stop();
}

bool SimStreamServer::start(QString* error)
{
    if (!listen(error)) {
        closeListeners();
        return false;
    }
    timer_.start();
    return true;
}

void SimStreamServer::stop()
{
    timer_.stop();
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
    options_.token = token;
}

void SimStreamServer::accept(QTcpServer* server)
{
    while (QTcpSocket* client = server->nextPendingConnection()) {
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
        if (client->bytesToWrite() <= MAX_PENDING_BYTES) {
            client->write(frame);
        }
    }
}

void SimStreamServer::sendTick()
{
    const std::int64_t tick = tick_.load();
    const auto send = [this](const std::string& message) {
        const std::string frame = options_.token ? encoder_.encryptedFrame(message, *options_.token)
                                                 : encoder_.plainFrame(message);
        sendFrame(QByteArray(frame.data(), static_cast<int>(frame.size())));
    };
    if (!clients_.isEmpty()) {
        for (int sensor = 0; sensor < options_.scene.sensors; ++sensor) {
            send(FrameEncoder::cloudMessage(generator_.cloud(sensor, tick)));
        }
        send(FrameEncoder::trackableMessage(generator_.trackables(tick)));
    }
    tick_.store(tick + 1);
    Q_EMIT tickSent(tick);
}

} // namespace tavrix_sim
