#pragma once

#include "SignalLog.h"
#include <test_support/RecordingSink.h>

#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "sim_server/SimServer.h"
#include "tavrix_client/TavrixClient.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// The command client against the simulated server, as the server context
// runs it: the sim on a free loopback port, the client built on the test
// thread and attached to a command thread of its own. Signals of the client
// and its broker are recorded in `log`; UI messages in `uiMessages`.
class ClientHarness
{
public:
    static constexpr int WAIT_MS = 10000;

    explicit ClientHarness(bool startSim = true);
    ~ClientHarness();

    // Connects to the sim and waits for the connection and its five topics;
    // false when either never came.
    [[nodiscard]] bool connectToSim();
    // Destroys the client after stopping its command thread; returns how
    // long the destruction took.
    std::chrono::milliseconds destroyClient();

    // Processes the test thread's events until cond holds; false on timeout.
    static bool waitUntil(const std::function<bool()>& cond, int timeoutMs = WAIT_MS);
    // Processes events for the given time.
    static void settle(int ms);

    // The title a UI message about the harness's server carries: the
    // client names its server ("sim") after the title.
    static QString forServer(const QString& title) { return title + " [sim]"; }
    // "level|title|text" lines with each title as forServer gives it.
    static QStringList forServer(QStringList lines)
    {
        for (QString& line : lines) {
            const int titleEnd = line.indexOf('|', line.indexOf('|') + 1);
            line.insert(titleEnd < 0 ? line.size() : titleEnd, QStringLiteral(" [sim]"));
        }
        return lines;
    }

    QStringList uiMessageTitles() const;
    // "level|title|text" of every UI message, in order.
    QStringList uiMessageLines() const;
    // Texts of the records of the "TavrixClient" logger, without its name.
    QStringList clientLogTexts(const char* level = nullptr);

    // The test program's one recording sink, at every level.
    static korvanta::test_support::RecordingSink& sink();
    static korvanta::tavrix::messaging::UiMsgBoard& board();

    korvanta::tavrix::sim::SimServer sim;
    QThread thread;
    korvanta::tavrix::TavrixClient* client = nullptr;
    SignalLog log;

private:
    template <typename... Args>
    void watch(const char* name, void (korvanta::tavrix::TavrixClient::*signal)(Args...));
    template <typename... Args>
    void watchBroker(const char* name,
                     void (korvanta::tavrix::ServerMessageBroker::*signal)(Args...));

    QObject context;
    mutable std::mutex uiLock;
    QList<korvanta::tavrix::messaging::UiMsg> uiMessages;
};

// Returns once the client's thread has run everything posted to it before;
// false when it has not within the harness's wait.
[[nodiscard]] inline bool drainCommandThread(ClientHarness& h)
{
    // Shared: a time-out leaves the call queued on the client's thread.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        h.client, [done] { *done = true; }, Qt::QueuedConnection);
    return h.waitUntil([&] { return done->load(); });
}
