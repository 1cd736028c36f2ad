#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace korvanta {
namespace tavrix {
class TavrixClient;
namespace sim {
class SimServer;
}
} // namespace tavrix
} // namespace korvanta

// A command client connected to a simulated server in the runner's process,
// offered to the QML tests as the context property "commandPeer". While it
// runs, the real singletons (`Zone`, the counter-line model) reach the
// simulated server as they reach a real one, and the tests read what arrived
// from its request log. Started only by the tests that look at commands:
// without it the other tests keep a client-less runner.
class CommandPeer : public QObject
{
    Q_OBJECT

public:
    explicit CommandPeer(QObject* parent = nullptr);
    ~CommandPeer() override;

    // Starts the server and connects a client to it; true once the client is
    // connected and subscribed to the server's topics.
    Q_INVOKABLE bool start();
    // Disconnects and destroys the client, then stops the server.
    Q_INVOKABLE void stop();
    // Forgets the requests that arrived so far.
    Q_INVOKABLE void clear();
    // The request messages (protobuf text form) of one procedure since the
    // last clear, oldest first.
    Q_INVOKABLE QStringList requests(const QString& method) const;
    // Sends a request of its own after everything asked so far and waits
    // for it, so that a test can tell "nothing was sent" from "not yet".
    Q_INVOKABLE bool flush();

private:
    std::unique_ptr<korvanta::tavrix::sim::SimServer> sim_;
    korvanta::tavrix::TavrixClient* client_ = nullptr;
    QThread thread_;
};
