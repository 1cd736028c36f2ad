#include "CommandPeer.h"

#include "ClientHarness.h"
#include "sim_server/SimServer.h"
#include "tavrix_client/TavrixClient.h"

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimServer;

namespace {

// The procedure of flush(): nothing in the screens under test asks for it.
const char* const FLUSH_METHOD = "GetPTZEnabled";

} // namespace

CommandPeer::CommandPeer(QObject* parent) : QObject(parent) {}

CommandPeer::~CommandPeer() { stop(); }

bool CommandPeer::start()
{
    stop();
    sim_ = std::make_unique<SimServer>();
    sim_->start();
    client_ = new TavrixClient();
    client_->attachToThread(&thread_);
    thread_.start();
    const QString address = QStringLiteral("127.0.0.1");
    client_->connectToServer(address, sim_->port(), QStringLiteral("sim"));
    return ClientHarness::waitUntil([&] {
        return client_->isConnectedTo(address, sim_->port()) &&
               sim_->requests("PubSub").size() >= 5;
    });
}

void CommandPeer::stop()
{
    if (client_) {
        // Back to this thread with its timers before its own one ends, so
        // that they stop where they run.
        QThread* const here = QThread::currentThread();
        QMetaObject::invokeMethod(
            client_, [client = client_, here] { client->moveToThread(here); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        delete client_;
        client_ = nullptr;
    }
    if (sim_) {
        sim_->stop();
        sim_.reset();
    }
}

void CommandPeer::clear()
{
    if (sim_) {
        sim_->clearRequests();
    }
}

QStringList CommandPeer::requests(const QString& method) const
{
    QStringList messages;
    if (!sim_) {
        return messages;
    }
    for (const auto& request : sim_->requests(method.toStdString())) {
        messages << QString::fromStdString(request.message);
    }
    return messages;
}

bool CommandPeer::flush()
{
    if (!client_) {
        return false;
    }
    const std::size_t sent = sim_->requests(FLUSH_METHOD).size() + 1;
    // Queued to the client's thread behind the screens' requests, as theirs are.
    client_->requestPTZEnabledState();
    return ClientHarness::waitUntil([&] { return sim_->requests(FLUSH_METHOD).size() >= sent; });
}
