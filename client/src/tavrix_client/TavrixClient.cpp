#include "tavrix_client/TavrixClient.h"

#include "messages/UiMsgStream.h"
#include "tavrix_client/GrpcClientUI.h"

#include <logging_manager/LoggingManager.h>

#include <google/protobuf/text_format.h>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <utility>

namespace korvanta::tavrix {

namespace {

// The client constructed last; cleared by its destructor.
std::atomic<TavrixClient*> lastClient{nullptr};

} // namespace

// Closed, it runs nothing more that was queued to it. Retiring closes the gate
// rather than deleting it: deleting cuts its connections, and Qt 5 loses the
// functor of a queued connection that is cut while another thread signals
// through it. The client deletes the gate once its own threads have ended.
class TavrixClient::Gate : public QObject
{
public:
    void close() { closed.store(true); }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall && closed.load()) {
            return true;
        }
        return QObject::event(e);
    }

private:
    std::atomic<bool> closed{false};
};

TavrixClient::TavrixClient() : QObject(nullptr), LoggedComponent()
{
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient"));
    transport = std::make_shared<grpc_client::GrpcClientUI>();
    registerTavrixClientMetaTypes();
    // The argument type of the queued sensor-state request.
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    lastJsonSendTime = QDateTime::currentDateTime();

    // The publisher and sensor-location reads run on the client's own thread
    // whichever thread asks for them (the publisher write's reply does so
    // from a transport thread).
    connect(this, &TavrixClient::requestSensorOrigins, this, &TavrixClient::doRequestSensorOrigins,
            Qt::QueuedConnection);
    connect(this, &TavrixClient::requestTCPPublisherSettings, this,
            &TavrixClient::doRequestTCPPublisherSettings, Qt::QueuedConnection);
    // The zone lists likewise.
    connect(this, &TavrixClient::requestExclusionZones, this,
            &TavrixClient::doRequestExclusionZones, Qt::QueuedConnection);
    connect(this, &TavrixClient::requestInclusionZones, this,
            &TavrixClient::doRequestInclusionZones, Qt::QueuedConnection);
    connect(this, &TavrixClient::requestEventZones, this, &TavrixClient::doRequestEventZones,
            Qt::QueuedConnection);
    // The client's own thread handles its connection responses, whichever
    // thread emits them.
    connect(this, &TavrixClient::connectToServerResponse, this,
            &TavrixClient::onConnectToServerResponse, Qt::QueuedConnection);
    // A child, so it moves to the command thread with the client.
    jsonSendTimer = new QTimer(this);
    jsonSendTimer->setSingleShot(true);
    jsonSendTimer->setTimerType(Qt::PreciseTimer);
    connect(jsonSendTimer, &QTimer::timeout, this, &TavrixClient::sendDueJsonMessages);

    transport->subscribeToServerConnection([this](bool status) { onConnectionStatus(status); });
    monitorThread = std::make_unique<std::thread>([this] { monitorServerConnection(); });
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        cachedServerState.set_configure_client_port_number(-1);
        cachedServerState.set_monitor_client_port_number(-1);
    }
    broker = new ServerMessageBroker(this);
    // No parent: it stays on this thread when the client moves to its
    // command thread.
    ownGate = new Gate();
    lastClient.store(this);
}

TavrixClient::~TavrixClient()
{
    retire();
    if (running) {
        {
            // Cleared under the monitor mutex: the monitor tests the flag
            // under it, so the wake-up below cannot slip between its test and
            // its wait.
            std::lock_guard<std::mutex> guard(monitorMutex);
            running = false;
        }
        connected = false;
        disconnectRequested = true;
        transport->disconnectFromServer();
        transport->shutdown();
        monitorCondition.notify_all();
        if (monitorThread && monitorThread->joinable()) {
            monitorThread->join();
        }
        transport.reset();
    }
    // No thread of this client signals any more, so cutting the gate's
    // connections meets none. A client destroyed on another thread (its
    // owner's teardown) leaves the gate to its own thread.
    Gate* gate = std::exchange(ownGate, nullptr);
    if (gate->thread() == QThread::currentThread()) {
        delete gate;
    } else {
        gate->deleteLater();
    }
    TavrixClient* self = this;
    lastClient.compare_exchange_strong(self, nullptr);
}

TavrixClient* TavrixClient::getInstance() { return lastClient.load(); }

QObject* TavrixClient::gate() const { return retired ? nullptr : ownGate; }

void TavrixClient::deliver(std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(gateMutex);
    if (!retired) {
        QMetaObject::invokeMethod(ownGate, std::move(work), Qt::QueuedConnection);
    }
}

void TavrixClient::retire()
{
    {
        std::lock_guard<std::mutex> guard(gateMutex);
        retired = true;
    }
    ownGate->close();
    // What was posted goes now rather than with the client.
    QCoreApplication::removePostedEvents(ownGate, QEvent::MetaCall);
}

void TavrixClient::postUiMessage(int level, const QString& title, const QString& text)
{
    const QByteArray logged = text.toUtf8();
    switch (level) {
    case 0: logger.infoStream() << logged.constData(); break;
    case 1: logger.warnStream() << logged.constData(); break;
    case 2: logger.errorStream() << logged.constData(); break;
    default: break;
    }
    deliver([level, title, text] {
        messaging::UiMsgStream msg(nullptr, level, false);
        msg.title() << title;
        msg.text() << text;
    });
}

void TavrixClient::attachToThread(QThread* commandThread)
{
    moveToThread(commandThread);
    // A paced command may still wait when the thread ends; the client is
    // then destroyed on another thread, where Qt cannot stop its timer. It
    // stops on its own thread, as that thread finishes.
    connect(commandThread, &QThread::finished, jsonSendTimer, &QTimer::stop, Qt::DirectConnection);
    connect(broker, &ServerMessageBroker::receivedServerMessage, this,
            &TavrixClient::onServerMessage);
    connect(broker, &ServerMessageBroker::sensorSpunUp, this, &TavrixClient::sensorSpunUp);
}

void TavrixClient::shutdown()
{
    if (transport) {
        transport->shutdown();
    }
}

TavrixClient::Endpoint TavrixClient::endpoint() const
{
    std::lock_guard<std::mutex> guard(endpointMutex);
    return Endpoint{serverName, serverAddress, serverPort};
}

bool TavrixClient::isConnectionReady() const
{
    return transport && transport->isConnectedToServer();
}

QString TavrixClient::titleForServer(const QString& title) const
{
    const Endpoint server = endpoint();
    if (server.name.empty()) {
        return title;
    }
    return title + " [" + QString::fromStdString(server.name) + "]";
}

bool TavrixClient::checkConnectionReady(const char* where) const
{
    if (isConnectionReady()) {
        return true;
    }
    const Endpoint server = endpoint();
    logger.warnStream() << "FIXME: at [" << where << "] the connection to \"" << server.name
                        << "\" " << server.address << ":" << server.port << " not ready!";
    return false;
}

void TavrixClient::onServerMessage(MessageCategory category, int category_state, MessageLevel lvl,
                                   QString content)
{
    if (content.isEmpty()) {
        return;
    }
    auto message = std::make_shared<TavrixServerMsg>();
    message->category = category;
    message->categoryState = category_state;
    message->level = lvl;
    message->code = 0;
    message->title = "SERVER MESSAGE";
    message->content = content;
    message->server = QString::fromStdString(endpoint().name);
    Q_EMIT receivedServerMessage(message);
}

void TavrixClient::traceDump(const char* header, const google::protobuf::Message& message) const
{
    if (!logger.isEnabled(LogLevel::trace)) {
        return;
    }
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    logger.traceStream() << header << text << "\n==============";
}

} // namespace korvanta::tavrix
