/*
 * Runs a command client against a simulated server and records what it emits, posts and logs. The
 * constructor connects the recorders before it starts the command thread, so nothing emitted from
 * that thread is missed. Recording happens on whichever thread emits, while the test thread waits
 * by polling a condition and processing its own events. Teardown goes the other way: command
 * thread, client, then server.
 */
#include "ClientHarness.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

using korvanta::tavrix::ServerMessageBroker;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;

korvanta::test_support::RecordingSink& ClientHarness::sink()
{
    return korvanta::test_support::RecordingSink::processWide(LogLevel::trace);
}

// Created on first use and never deleted, so one board serves each harness in the program and
// outlives them. A harness's connection to it ends with that harness's context object.
UiMsgBoard& ClientHarness::board()
{
    static UiMsgBoard* const instance = new UiMsgBoard();
    return *instance;
}

// Args is deduced from the signal's signature, and each argument is stored as a QVariant, so its
// type must be known to Qt's meta-type system. The direct connection runs the lambda on the
// emitting thread; a queued one would record the signal only once the test thread processed
// events.
template <typename... Args>
void ClientHarness::watch(const char* name, void (TavrixClient::*signal)(Args...))
{
    QObject::connect(
        client, signal, &context,
        [this, name](Args... args) { log.add(name, QVariantList{QVariant::fromValue(args)...}); },
        Qt::DirectConnection);
}

template <typename... Args>
void ClientHarness::watchBroker(const char* name, void (ServerMessageBroker::*signal)(Args...))
{
    QObject::connect(
        client->messageBroker(), signal, &context,
        [this, name](Args... args) { log.add(name, QVariantList{QVariant::fromValue(args)...}); },
        Qt::DirectConnection);
}

ClientHarness::ClientHarness(bool startSim)
{
    // Asked for before the client is built, so that the sink is there for what the client logs
    // during construction.
    sink();
    QObject::connect(
        &board(), &UiMsgBoard::newMessage, &context,
        [this](UiMsg msg) {
            // This runs on the posting thread, so the lock keeps the list apart from the readers
            // on the test thread.
            std::lock_guard<std::mutex> guard(uiLock);
            uiMessages.append(msg);
        },
        Qt::DirectConnection);
    if (startSim) {
        sim.start();
    }
    client = new TavrixClient();
    using C = TavrixClient;
    watch("serverConnectionUpdated", &C::serverConnectionUpdated);
    watch("connectToServerResponse", &C::connectToServerResponse);
    watch("disconnectedFromServer", &C::disconnectedFromServer);
    watch("switchedToConfigMode", &C::switchedToConfigMode);
    watch("switchedToMonitorMode", &C::switchedToMonitorMode);
    watch("portNumberChanged", &C::portNumberChanged);
    watch("serverStateRecieved", &C::serverStateRecieved);
    watch("serverModeChanged", &C::serverModeChanged);
    watch("playbackPausedOnServer", &C::playbackPausedOnServer);
    watch("brecFileChanged", &C::brecFileChanged);
    watch("serverVersionChanged", &C::serverVersionChanged);
    watch("sensorStateReceived", &C::sensorStateReceived);
    watch("sensorStateReceivedSingle", &C::sensorStateReceivedSingle);
    watch("zoneCreated", &C::zoneCreated);
    watch("zoneUpdated", &C::zoneUpdated);
    watch("zoneRemoved", &C::zoneRemoved);
    watch("receivedServerMessage", &C::receivedServerMessage);
    watch("sensorSpunUp", &C::sensorSpunUp);
    // Command results.
    watch("liveStarted", &C::liveStarted);
    watch("liveStopped", &C::liveStopped);
    watch("playbackStarted", &C::playbackStarted);
    watch("playbackStopped", &C::playbackStopped);
    watch("playbackSpeededUp", &C::playbackSpeededUp);
    watch("playbackSlowedDown", &C::playbackSlowedDown);
    watch("playbackPaused", &C::playbackPaused);
    watch("playbackResumed", &C::playbackResumed);
    watch("playbackSeeked", &C::playbackSeeked);
    watch("playbackStepped", &C::playbackStepped);
    watch("playbackReplayed", &C::playbackReplayed);
    watch("tavrixZoneAdded", &C::tavrixZoneAdded);
    watch("tavrixZoneEdited", &C::tavrixZoneEdited);
    watch("tavrixZoneRemoved", &C::tavrixZoneRemoved);
    watch("eventZoneRemoved", &C::eventZoneRemoved);
    watch("eventZonesDelivered", &C::eventZonesDelivered);
    watch("exclusionZonesDelivered", &C::exclusionZonesDelivered);
    watch("inclusionZonesDelivered", &C::inclusionZonesDelivered);
    watch("sendJsonMessageComplete", &C::sendJsonMessageComplete);
    watch("templateListChanged", &C::templateListChanged);
    watch("getJsonSettingsCompleted", &C::getJsonSettingsCompleted);
    watch("getXmlSettingsCompleted", &C::getXmlSettingsCompleted);
    watch("setJsonSettingsCompleted", &C::setJsonSettingsCompleted);
    watch("setXmlSettingsCompleted", &C::setXmlSettingsCompleted);
    watch("addSingleSensorSettingsCompleted", &C::addSingleSensorSettingsCompleted);
    watch("addMultiSensorSettingsCompleted", &C::addMultiSensorSettingsCompleted);
    watchBroker("counterLineStateChanged", &ServerMessageBroker::counterLineStateChanged);
    // The client has a signal of the same name, so the broker's is logged under another one to
    // tell the two apart.
    watchBroker("brokerMessage", &ServerMessageBroker::receivedServerMessage);
    client->attachToThread(&thread);
    thread.start();
}

// The client goes first, so it is no longer there to react when the server stops.
ClientHarness::~ClientHarness()
{
    destroyClient();
    sim.stop();
}

// The command thread must have finished before the client is deleted from this thread, or a
// handler could still be running in it. The wait has no limit, and its time is part of the result.
// A second call is harmless, as when a test calls this before the destructor does: the thread has
// already ended and deleting null does nothing.
std::chrono::milliseconds ClientHarness::destroyClient()
{
    QElapsedTimer timer;
    timer.start();
    thread.quit();
    thread.wait();
    delete client;
    client = nullptr;
    return std::chrono::milliseconds(timer.elapsed());
}

bool ClientHarness::connectToSim()
{
    // Cleared first, so that topic requests from an earlier connection do not count towards the
    // five awaited below.
    sim.clearRequests();
    client->connectToServer("127.0.0.1", sim.port(), "sim");
    if (!waitUntil([this] { return log.count("serverConnectionUpdated") > 0; })) {
        qWarning("the client never reported its connection to the sim");
        return false;
    }
    if (!sim.waitForRequests("PubSub", 5, std::chrono::milliseconds(WAIT_MS))) {
        qWarning("the client never asked for its five topics");
        return false;
    }
    return true;
}

// The condition is tested before the clock, so one that already holds succeeds whatever the
// timeout. The limit is checked just once per pass, so a slow condition or event handler can
// overrun it. The short sleep keeps the loop from spinning when no events are pending.
bool ClientHarness::waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// No condition ends this early, so it costs the full time; it suits checks that something does not
// happen.
void ClientHarness::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QStringList ClientHarness::uiMessageTitles() const
{
    std::lock_guard<std::mutex> guard(uiLock);
    QStringList titles;
    for (const UiMsg& msg : uiMessages) {
        titles.append(msg.title());
    }
    return titles;
}

// A message of level 2 with title "A [sim]" and text "b" becomes "2|A [sim]|b". A bar inside a
// title or text is not escaped.
QStringList ClientHarness::uiMessageLines() const
{
    std::lock_guard<std::mutex> guard(uiLock);
    QStringList lines;
    for (const UiMsg& msg : uiMessages) {
        lines.append(QString::number(msg.level()) + "|" + msg.title() + "|" + msg.message());
    }
    return lines;
}

// A null level keeps records of every level. The logger's name is cut off by its length of 14
// characters, without comparing it: "TavrixClient: ready" becomes "ready".
QStringList ClientHarness::clientLogTexts(const char* level)
{
    QStringList texts;
    for (const auto& record : sink().takeFrom("TavrixClient")) {
        if (level == nullptr || record.level == level) {
            texts.append(QString::fromStdString(record.text).mid(QString("TavrixClient: ").size()));
        }
    }
    return texts;
}
