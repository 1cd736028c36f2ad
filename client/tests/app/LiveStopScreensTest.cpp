// The main window's screens with the real server context against the
// simulated server: what they show of the server's zones, counter lines and
// rules while live processing is stopped, and that nothing of them can be
// edited then; a camera's window opened while nothing asks for the camera
// list, and the cameras that another client's start of live brings.
#include "../server_context/ContextTestStream.h"
#include "../server_context/PushesTaken.h"
#include "ClientTestEnvironment.h"
#include "LoopbackPorts.h"
#include "MainWindowHarness.h"

#include "messages/UiMsgBoard.h"
#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimHttpSecurity;
using korvanta::tavrix::sim::SimServer;
using korvanta::tavrix::sim::SimState;
using tavrix_ui::TavrixCounterLines;
using tavrix_ui::ZoneBackend;

namespace {

const char* const TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The requests that change what a server does, as its request log names
// them: its own procedures, then the "id" of its JSON commands.
const std::set<std::string> EDIT_METHODS = {"AddZone",
                                            "EditZone",
                                            "RemoveZone",
                                            "SetZonesEnabled",
                                            "SetZonesLogToFileEnabled",
                                            "SetEventZoneViolationRecordingEnabled",
                                            "ChangeEventZoneViolationAction",
                                            "ChangeEventZoneViolationTrigger",
                                            "SetRecordingParams",
                                            "SetSettings"};
const std::set<std::string> EDIT_COMMANDS = {"addRule",
                                             "editRule",
                                             "removeRule",
                                             "EditCameraTiming",
                                             "EditObjectStitchingParams",
                                             "addCounterLine",
                                             "editCounterLine",
                                             "removeCounterLine",
                                             "setCounterLinesEnabled",
                                             "addCamera",
                                             "editCamera",
                                             "removeCamera",
                                             "addCameraCalibration",
                                             "setCameraHomePos",
                                             "setPTZControlEnabled"};

// An edit control of a configuration page: the settings panel's property
// that holds its tab's index, the page's object name and the control's; and
// whether a server that captures lets the operator use it in this test (not
// a button that needs an edit first, a feature the site lacks, or the record
// settings, which open with the lidars' spin-up after a start of live).
struct EditControl
{
    const char* tab;
    const char* page;
    const char* name;
    bool usableWhileLive;
};

const EditControl EDIT_CONTROLS[] = {
    {"zonesTab", "zoneConfiguration", "groupAddButton", true},
    {"zonesTab", "zoneConfiguration", "groupEnableSwitch", true},
    {"zonesTab", "zoneConfiguration", "violationLogSwitch", true},
    {"zonesTab", "zoneConfiguration", "zoneEditButton", true},
    {"zonesTab", "zoneConfiguration", "zoneMenuButton", true},
    {"zonesTab", "zoneConfiguration", "addCounterLineButton", true},
    {"zonesTab", "zoneConfiguration", "counterLineSwitch", true},
    {"zonesTab", "zoneConfiguration", "counterLineMenuButton", true},
    {"zonesTab", "zoneConfiguration", "applyAllButton", false},
    {"rulesTab", "rulesConfiguration", "addButton", true},
    {"rulesTab", "rulesConfiguration", "timeSwitch", true},
    {"rulesTab", "rulesConfiguration", "trackCount", true},
    {"rulesTab", "rulesConfiguration", "followTime", true},
    {"rulesTab", "rulesConfiguration", "distance", true},
    {"rulesTab", "rulesConfiguration", "deadTime", true},
    {"rulesTab", "rulesConfiguration", "addDeadTrue", true},
    {"rulesTab", "rulesConfiguration", "addDeadFalse", true},
    {"rulesTab", "rulesConfiguration", "classification", true},
    {"rulesTab", "rulesConfiguration", "recordSwitch", true},
    {"rulesTab", "rulesConfiguration", "enableSwitch", true},
    {"rulesTab", "rulesConfiguration", "deleteButton", true},
    {"rulesTab", "rulesConfiguration", "moveUpButton", false},
    {"rulesTab", "rulesConfiguration", "moveDownButton", false},
    {"rulesTab", "rulesConfiguration", "applyButton", false},
    {"ptzTab", "ptzConfiguration", "ptzLockSwitch", false},
    {"ptzTab", "ptzConfiguration", "addCameraButton", false},
    {"ptzTab", "ptzConfiguration", "applyAllButton", false},
    {"sensorTab", "sensorConfiguration", "refreshButton", true},
    {"sensorTab", "sensorConfiguration", "applyButton", false},
    {"serverTab", "recordConfigurations", "folderField", false},
    {"serverTab", "recordConfigurations", "compressionSwitch", false},
};

// The tabs that say why their edit controls are grey.
const char* const NOTED_TABS[][2] = {{"zonesTab", "zoneConfiguration"},
                                     {"rulesTab", "rulesConfiguration"},
                                     {"ptzTab", "ptzConfiguration"},
                                     {"sensorTab", "sensorConfiguration"}};

// The visual items of that name below item, the item itself included.
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
{
    if (item->objectName() == name)
        found << item;
    for (QQuickItem* child : item->childItems())
        collectNamed(child, name, found);
}

QList<QQuickItem*> itemsNamed(QObject* page, const char* name)
{
    QList<QQuickItem*> found;
    if (auto* item = qobject_cast<QQuickItem*>(page))
        collectNamed(item, QString::fromLatin1(name), found);
    return found;
}

bool usable(const QQuickItem* item) { return item->isVisible() && item->isEnabled(); }

// The zone names of one class, as the zone lists (and so the view) hold them.
QStringList zoneNames(ZoneBackend::Type type)
{
    ZoneBackend* zones = ZoneBackend::instance();
    const QVariantList list = type == ZoneBackend::EVENT       ? zones->eventZoneList()
                              : type == ZoneBackend::EXCLUSION ? zones->exclusionZoneList()
                                                               : zones->inclusionZoneList();
    QStringList names;
    for (const QVariant& zone : list)
        names << zone.toMap().value("name").toString();
    names.sort();
    return names;
}

// The zone names of one class as the server holds them.
QStringList heldZoneNames(const SimState& state, int type)
{
    QStringList names;
    const auto found = state.zones.find(type);
    if (found != state.zones.end()) {
        for (const auto& zone : found->second)
            names << QString::fromStdString(zone.zone().name());
    }
    names.sort();
    return names;
}

int rowCount(QObject* tab, const char* model)
{
    auto* list = tab->property(model).value<QObject*>();
    return list ? list->property("count").toInt() : -1;
}

// Whether the zone lists (and so the view), the counter lines of the zone
// tab, the rule groups and the scene root's sensors show the site that the
// server holds.
bool siteShownAsHeld(QObject* zonesTab, QObject* rules, QObject* root, const SimState& held)
{
    int record = 0;
    int ptz = 0;
    int network = 0;
    for (const auto& rule : held.rules) {
        record += rule.type == "Recording";
        ptz += rule.type == "PtzCamera";
        network += rule.type == "NetworkAction";
    }
    return zoneNames(ZoneBackend::EVENT) == heldZoneNames(held, ZoneBackend::EVENT) &&
           zoneNames(ZoneBackend::EXCLUSION) == heldZoneNames(held, ZoneBackend::EXCLUSION) &&
           zoneNames(ZoneBackend::INCLUSION) == heldZoneNames(held, ZoneBackend::INCLUSION) &&
           rowCount(zonesTab, "counterLineModel") == int(held.counterLines.size()) &&
           rowCount(rules, "recordModel") == record && rowCount(rules, "ptzModel") == ptz &&
           rowCount(rules, "networkModel") == network &&
           root->property("sensorIdData").toList().size() == held.sensorLocation.sensor_size();
}

// The same as text, for a failure's message (the sensors only with a root).
QString siteShown(QObject* zonesTab, QObject* rules, QObject* root = nullptr)
{
    QString shown = QString("zones %1/%2/%3, lines %4, rules %5/%6/%7")
                        .arg(zoneNames(ZoneBackend::EVENT).join(","))
                        .arg(zoneNames(ZoneBackend::EXCLUSION).join(","))
                        .arg(zoneNames(ZoneBackend::INCLUSION).join(","))
                        .arg(rowCount(zonesTab, "counterLineModel"))
                        .arg(rowCount(rules, "recordModel"))
                        .arg(rowCount(rules, "ptzModel"))
                        .arg(rowCount(rules, "networkModel"));
    if (root)
        shown += QString(", sensors %1").arg(root->property("sensorIdData").toList().size());
    return shown;
}

// The rules tab's global values as its controls show them: PTZ time
// switching, track count, follow time, distance threshold (its control
// counts tenths of a metre), disappearing time, track disappeared objects and
// the classification choice. The controls are looked up once: the tab's
// item tree is large.
class GlobalsShown
{
    static constexpr const char* CONTROLS[][2] = {{"timeSwitch", "checked"},
                                                  {"trackCount", "value"},
                                                  {"followTime", "value"},
                                                  {"distance", "value"},
                                                  {"deadTime", "value"},
                                                  {"addDeadTrue", "selected"},
                                                  {"classification", "currentText"}};
    QList<QPointer<QQuickItem>> items;

public:
    explicit GlobalsShown(QObject* rules)
    {
        for (const auto& control : CONTROLS)
            items << itemsNamed(rules, control[0]).value(0);
    }

    QString operator()() const
    {
        QVariantList values;
        for (int i = 0; i < items.size(); ++i)
            values << (items[i] ? items[i]->property(CONTROLS[i][1]) : QVariant());
        return QString("switching %1, %2 tracks, %3 s, %4 m, %5 s, dead %6, class %7")
            .arg(values[0].toBool())
            .arg(values[1].toInt())
            .arg(values[2].toInt())
            .arg(values[3].toInt() / 10.0)
            .arg(values[4].toInt())
            .arg(values[5].toBool())
            .arg(values[6].toString());
    }
};

// The same as the server holds them (time switching on: the tab takes the
// track count and follow time only then).
QString globalsHeld(const SimState& held)
{
    const std::pair<std::uint64_t, const char*> classes[] = {
        {0, "Any"}, {644, "Human"}, {388, "Vehicle"}, {900, "Human and Vehicle"}, {1, "Unknown"}};
    QString className = "none";
    for (const auto& choice : classes) {
        if (choice.first == held.stitchingClassType)
            className = choice.second;
    }
    return QString("switching %1, %2 tracks, %3 s, %4 m, %5 s, dead %6, class %7")
        .arg(held.ptzTimeSwitching)
        .arg(held.timingBufferSize)
        .arg(held.timingInterval)
        .arg(qRound(held.stitchingDistance * 10) / 10.0)
        .arg(held.stitchingDeadTime)
        .arg(held.stitchingAddDeadObjects)
        .arg(className);
}

// Whether the zone lists hold the zones of each class that the server holds.
bool zonesShownAsHeld(const SimState& held)
{
    for (const auto type : {ZoneBackend::EVENT, ZoneBackend::EXCLUSION, ZoneBackend::INCLUSION}) {
        if (zoneNames(type) != heldZoneNames(held, type))
            return false;
    }
    return true;
}

// Whether nothing of a server's site is shown: no zone, counter line or rule.
bool noSiteShown(QObject* zonesTab, QObject* rules)
{
    return zoneNames(ZoneBackend::EVENT).isEmpty() && zoneNames(ZoneBackend::EXCLUSION).isEmpty() &&
           zoneNames(ZoneBackend::INCLUSION).isEmpty() &&
           rowCount(zonesTab, "counterLineModel") == 0 && rowCount(rules, "recordModel") == 0 &&
           rowCount(rules, "ptzModel") == 0 && rowCount(rules, "networkModel") == 0;
}

// Waits for what other threads do while this thread, the GUI's, takes none
// of its events: whatever the command client posts to the screens meanwhile
// stays queued, in the order it was posted. False when it did not come.
bool cameWithoutEvents(const std::function<bool()>& came)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!came()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What a command client has told on its own threads, as it told it (before
// the screens take it).
struct ClientNews
{
    std::atomic<bool> connectionLost{false};
    std::atomic<bool> linesAnswered{false};
    std::atomic<int> modesReported{0};
    std::atomic<bool> stopReported{false};
};

// Null without a command client.
std::shared_ptr<ClientNews> watch(TavrixClient* commands)
{
    if (!commands)
        return nullptr;
    auto news = std::make_shared<ClientNews>();
    // Direct: run on the thread that tells, after the client's own queued
    // connections have posted the news to the screens.
    QObject::connect(commands, &TavrixClient::serverConnectionUpdated,
                     [news](bool connected, bool disrupted) {
                         if (!connected && disrupted)
                             news->connectionLost = true;
                     });
    QObject::connect(commands, &TavrixClient::sendJsonMessageComplete,
                     [news](bool ok, const QString& text) {
                         // Only the counter-line list names a line's direction.
                         if (ok && text.contains("UserDirection"))
                             news->linesAnswered = true;
                     });
    QObject::connect(commands, &TavrixClient::serverModeChanged,
                     [news](ushort) { ++news->modesReported; });
    QObject::connect(commands, &TavrixClient::serverStateRecieved,
                     [news](bool running, const QString&) {
                         if (!running)
                             news->stopReported = true;
                     });
    return news;
}

// How a case leaves the recording chosen in PLAYBACK before LIVE is chosen.
enum RecordingLeft { CHOSEN_ONLY, PAUSED, PAUSED_OTHER_CHOSEN, PLAYED_TO_ITS_END };

} // namespace

class LiveStopScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> client;
    SimHttpSecurity http;
    // A server without a data stream, and a site with one.
    SimServer sim{"127.0.0.1", 0};
    tavrix_sim::SimStreamService stream{streamOptions()};
    SimServer site{"127.0.0.1", 0};
    // The servers' sites as the program set them up: every case starts
    // from them.
    SimState simAtStart;
    SimState siteAtStart;
    std::mutex messagesLock;
    QStringList messageTitles;

    QStringList titles()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        return messageTitles;
    }

    // The edit requests in the server's request log, and among its JSON
    // commands from the first'th on, as "method" or "SendJsonText id".
    static QStringList editRequests(const SimServer& server, std::size_t first)
    {
        QStringList edits;
        for (const auto& request : server.requests()) {
            if (EDIT_METHODS.count(request.method))
                edits << QString::fromStdString(request.method);
        }
        const auto commands = server.jsonCommands();
        for (std::size_t i = first; i < commands.size(); ++i) {
            if (EDIT_COMMANDS.count(commands[i].id))
                edits << QString::fromStdString("SendJsonText " + commands[i].id);
        }
        return edits;
    }

    // Whether a JSON command of that id came from the first'th on.
    static bool jsonCommandSent(const SimServer& server, const std::string& id, std::size_t first)
    {
        const auto commands = server.jsonCommands();
        for (std::size_t i = first; i < commands.size(); ++i) {
            if (commands[i].id == id)
                return true;
        }
        return false;
    }

    // The server's site as it started, its logs kept: they only grow, and a
    // case counts from where they stood when it began.
    static void restoreSite(SimServer& server, const SimState& start)
    {
        server.update([&start](SimState& state) {
            auto commands = std::move(state.jsonCommands);
            const std::uint64_t liveStarts = state.liveStarts;
            state = start;
            state.jsonCommands = std::move(commands);
            state.liveStarts = liveStarts;
        });
    }

    // The server stopped, its camera list that one camera.
    void stoppedWithCamera(const QJsonObject& camera)
    {
        sim.update([](SimState& state) { state.serverState.set_is_capturing(false); });
        const QJsonObject list{{"reply", "OK"},
                               {"result", QJsonArray{QJsonObject{{"PTZCamera", camera}}}}};
        sim.setJsonReply("getCameras", QJsonDocument(list).toJson().toStdString());
    }

    // The context, connecting, in monitor mode and then switched to
    // configuration mode with live running; false, with a warning, when it
    // does not get there.
    [[nodiscard]] static bool configModeWhileLive(TavrixPointcloudContext* context)
    {
        if (!QTest::qWaitFor(
                [context] {
                    return context->isConnectedToCommands() &&
                           context->clientMode() == TavrixPointcloudContext::MODE_MONITOR;
                },
                WAIT_MS)) {
            qWarning("the connection did not reach monitor mode");
            return false;
        }
        context->switchToConfigMode();
        if (!QTest::qWaitFor([context] { return context->configMode() && context->isCapturing(); },
                             WAIT_MS)) {
            qWarning("configuration mode with live running did not come");
            return false;
        }
        return true;
    }

    // The settings panel open on the tab whose index the panel's property
    // tab holds, once the tab's page shows (a layout shows it with the
    // window's next polish); false when it does not show.
    [[nodiscard]] static bool showTab(MainWindowHarness& main, const char* tab, const char* page)
    {
        main.item("settingsPanel")->setProperty("visible", true);
        auto* strip = qobject_cast<QQuickItem*>(main.item("settingsTabStrip"));
        auto* shown = qobject_cast<QQuickItem*>(main.item(page));
        if (!strip || !strip->parentItem() || !shown)
            return false;
        strip->setProperty("currentIndex", strip->parentItem()->property(tab));
        return QTest::qWaitFor([shown] { return shown->isVisible(); }, WAIT_MS);
    }

    // The controls of the table, each shown on its tab, that are usable or
    // not as wanted says; and the names the table holds that the pages lack.
    static QStringList controlsNot(MainWindowHarness& main, bool wanted, bool liveOnly)
    {
        QStringList wrong;
        for (const EditControl& control : EDIT_CONTROLS) {
            if (liveOnly && !control.usableWhileLive)
                continue;
            if (!showTab(main, control.tab, control.page)) {
                wrong << QString("%1 not shown").arg(control.page);
                continue;
            }
            const QList<QQuickItem*> items = itemsNamed(main.item(control.page), control.name);
            if (items.isEmpty())
                wrong << QString("%1 missing").arg(control.name);
            for (const QQuickItem* item : items) {
                if (usable(item) != wanted)
                    wrong << QString("%1/%2").arg(control.page, control.name);
            }
        }
        return wrong;
    }

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        connect(
            &client->board(), &UiMsgBoard::newMessage, this,
            [this](UiMsg m) {
                std::lock_guard<std::mutex> lock(messagesLock);
                messageTitles << m.title();
            },
            Qt::DirectConnection);
        sim.update([](SimState& state) { korvanta::tavrix::sim::fillDemoState(state); });
        // Its data ports take no connection.
        sim.setDataPorts(closedPort(), closedPort());
        sim.start();
        site.update([](SimState& state) { korvanta::tavrix::sim::fillDemoState(state); });
        tavrix_sim::bindStreamToServer(site, stream);
        tavrix_sim::sendWhileCapturing(site, stream);
        stream.setToken(tavrix_sim::tokenFromHex(TOKEN));
        site.start();
        http.setToken(TOKEN);
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
        simAtStart = sim.snapshot();
        siteAtStart = site.snapshot();
    }

    void init()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        messageTitles.clear();
    }

    // Whatever a case stopped or changed of the peers comes back here, also
    // when the case failed midway: the servers listening, without faults,
    // with the site they started with; the security endpoint unsecured and
    // no one logged in. A later case fails only for what it does itself.
    void cleanup()
    {
        for (SimServer* server : {&sim, &site}) {
            server->clearFaults();
            if (!server->isRunning()) {
                try {
                    server->start();
                } catch (const std::exception& error) {
                    QFAIL(error.what());
                }
            }
        }
        restoreSite(sim, simAtStart);
        restoreSite(site, siteAtStart);
        http.setSecured(false);
        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);
    }

    void cleanupTestCase()
    {
        http.stop();
        site.stop();
        sim.stop();
    }

    // Live stopped in configuration mode: the server still holds its zones,
    // counter lines and rules (it gives the same back at the next start), so
    // the view, the zone and line lists and the rule groups keep showing
    // them, read-only; they go with the server's connection.
    void stoppedLiveKeepsWhatTheServerHolds()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* rules = main.item("rulesConfiguration");
        QObject* zonesTab = main.item("zoneConfiguration");
        QVERIFY(context && rules && zonesTab);

        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QVERIFY(configModeWhileLive(context));

        const SimState held = sim.snapshot();
        const QStringList events = heldZoneNames(held, ZoneBackend::EVENT);
        const QStringList exclusions = heldZoneNames(held, ZoneBackend::EXCLUSION);
        const QStringList inclusions = heldZoneNames(held, ZoneBackend::INCLUSION);
        QVERIFY(!events.isEmpty() && !exclusions.isEmpty() && !inclusions.isEmpty());
        QVERIFY(!held.counterLines.empty());
        const auto shown = [&] {
            return zoneNames(ZoneBackend::EVENT) == events &&
                   zoneNames(ZoneBackend::EXCLUSION) == exclusions &&
                   zoneNames(ZoneBackend::INCLUSION) == inclusions &&
                   rowCount(zonesTab, "counterLineModel") == int(held.counterLines.size()) &&
                   rowCount(rules, "recordModel") == 1 && rowCount(rules, "ptzModel") == 2 &&
                   rowCount(rules, "networkModel") == 1;
        };
        // Every answer asked for has come: one taken after the stop would
        // read the zones again. Decided once: the server is idle only until
        // the client asks again.
        QVERIFY(QTest::qWaitFor([&] { return shown() && sim.idle(); }, WAIT_MS));
        QVERIFY(rules->property("rulesAllowed").toBool());

        QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
        context->stopLive();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() && !context->isCapturing(), WAIT_MS);
        // The server's pushed state comes after the reply: both are taken.
        QTRY_VERIFY_WITH_TIMEOUT(!sim.snapshot().serverState.is_capturing(), WAIT_MS);
        // What the screens did with the stop has run once an answer asked
        // for after it has come: its signal is queued behind theirs.
        QSignalSpy listed(context, &TavrixPointcloudContext::bRecListReceived);
        context->requestBrecList();
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), WAIT_MS);
        const SimState afterStop = sim.snapshot();
        QCOMPARE(heldZoneNames(afterStop, ZoneBackend::EVENT), events);
        QCOMPARE(afterStop.rules.size(), held.rules.size());
        QVERIFY2(shown(), qPrintable(siteShown(zonesTab, rules)));
        // Shown, not editable.
        QVERIFY(!rules->property("rulesAllowed").toBool());
        QVERIFY(!zonesTab->property("zoneAddAllowed").toBool());

        // Live again: the same, read anew.
        context->startLive();
        QTRY_VERIFY_WITH_TIMEOUT(context->isCapturing() && shown(), WAIT_MS);

        // The connection goes: so does what it showed.
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(zoneNames(ZoneBackend::EVENT).isEmpty() &&
                                     rowCount(zonesTab, "counterLineModel") == 0 &&
                                     rowCount(rules, "ptzModel") == 0,
                                 WAIT_MS);
    }

    // The server goes: what the screens showed of its site goes with its
    // connection, also the site they keep while live is stopped, and also
    // when an answer of that connection came as it went (a server answers
    // what it had begun as it stops): taken after the loss, it does not show
    // the site again. Before, a stopped server's zones and counter lines
    // stayed on screen, and so did counter lines whose answer came as the
    // connection went.
    void lostServerTakesItsSite_data()
    {
        QTest::addColumn<bool>("liveStopped");
        QTest::addColumn<bool>("linesOnTheirWay");
        QTest::newRow("live stopped") << true << false;
        QTest::newRow("live running, the counter lines on their way") << false << true;
    }

    void lostServerTakesItsSite()
    {
        QFETCH(bool, liveStopped);
        QFETCH(bool, linesOnTheirWay);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* rules = main.item("rulesConfiguration");
        QObject* zonesTab = main.item("zoneConfiguration");
        QVERIFY(context && rules && zonesTab);

        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QVERIFY(configModeWhileLive(context));
        const SimState held = sim.snapshot();
        const auto shownAsHeld = [&] {
            return zonesShownAsHeld(held) &&
                   rowCount(zonesTab, "counterLineModel") == int(held.counterLines.size()) &&
                   rowCount(rules, "ptzModel") > 0;
        };
        // Every answer asked for has come: one taken after a stop would read
        // the zones again. Decided once: the server is idle only until the
        // client asks again.
        QVERIFY2(QTest::qWaitFor([&] { return shownAsHeld() && sim.idle(); }, WAIT_MS),
                 qPrintable(siteShown(zonesTab, rules)));
        if (liveStopped) {
            QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
            context->stopLive();
            QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() && !context->isCapturing(), WAIT_MS);
            QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(), qPrintable(siteShown(zonesTab, rules)),
                                      WAIT_MS);
        }

        if (linesOnTheirWay) {
            // The list's answer held back until the connection is lost; the
            // screens take nothing until the server is gone, so they hear of
            // the loss first and take the answer after it.
            const std::shared_ptr<ClientNews> news = watch(TavrixClient::getInstance());
            QVERIFY(news);
            SimFault slow;
            slow.delay = std::chrono::milliseconds(3000);
            sim.setJsonFault("getCounterLines", slow);
            const std::size_t askedAt = sim.jsonCommands().size();
            TavrixCounterLines::instance()->getCounterLines();
            QVERIFY(cameWithoutEvents(
                [&] { return jsonCommandSent(sim, "getCounterLines", askedAt); }));
            sim.dropStreams();
            QVERIFY(cameWithoutEvents([&] { return news->connectionLost.load(); }));
            QVERIFY(cameWithoutEvents([&] { return news->linesAnswered.load(); }));
        }
        sim.stop();
        // Taken after all that the client posted before it.
        bool taken = false;
        QMetaObject::invokeMethod(
            this, [&taken] { taken = true; }, Qt::QueuedConnection);
        QTRY_VERIFY2_WITH_TIMEOUT(taken && noSiteShown(zonesTab, rules),
                                  qPrintable(siteShown(zonesTab, rules)), WAIT_MS);
    }

    // An answer taken while live runs reads the zones again (it clears them
    // and asks for them); when the command client has had the stop's state
    // by then, it holds that read back for the next start. The zones are
    // read once the screens take the stop: a stopped server keeps them.
    // Before, the zone lists, their rows and the view's zones stayed empty
    // until live started again.
    void zonesReadAsLiveStopsStayShown()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* rules = main.item("rulesConfiguration");
        QObject* zonesTab = main.item("zoneConfiguration");
        QVERIFY(context && rules && zonesTab);

        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QVERIFY(configModeWhileLive(context));
        const SimState held = sim.snapshot();
        const auto shownAsHeld = [&] {
            return zonesShownAsHeld(held) &&
                   rowCount(zonesTab, "eventModel") ==
                       heldZoneNames(held, ZoneBackend::EVENT).size() &&
                   rowCount(zonesTab, "exclusionModel") ==
                       heldZoneNames(held, ZoneBackend::EXCLUSION).size();
        };
        // Every answer asked for so far has come. Decided once: the server is
        // idle only until the client asks again.
        QVERIFY2(QTest::qWaitFor([&] { return shownAsHeld() && sim.idle(); }, WAIT_MS),
                 qPrintable(siteShown(zonesTab, rules)));

        // The screens take nothing until the client has had the answer,
        // asked while live runs, and then the stop's pushed state.
        const std::shared_ptr<ClientNews> news = watch(TavrixClient::getInstance());
        QVERIFY(news);
        QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
        context->requestServerState();
        QVERIFY(cameWithoutEvents([&] { return news->modesReported.load() > 0; }));
        context->stopLive();
        QVERIFY(cameWithoutEvents([&] { return news->stopReported.load(); }));
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() && !context->isCapturing(), WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(), qPrintable(siteShown(zonesTab, rules)), WAIT_MS);
    }

    // Live stopped in configuration mode, on a secured site with a data
    // stream and on a server without one (stopped, started and stopped
    // again): no edit control of any tab takes input, the zone switches show
    // what the server holds, a group collapsed before the stop opens, every
    // tab says that editing needs live, and APPLY ALL sends nothing, also
    // when the screens are bypassed. Live again, the controls take input.
    void stoppedLiveLeavesNothingEditable_data()
    {
        QTest::addColumn<bool>("secured");
        QTest::newRow("server without a data stream") << false;
        QTest::newRow("secured site") << true;
    }

    void stoppedLiveLeavesNothingEditable()
    {
        QFETCH(bool, secured);
        SimServer& server = secured ? site : sim;
        // Zone classes not all alike, and time switching on: its track count
        // is an edit control then.
        server.update([](SimState& state) {
            state.serverState.set_is_capturing(true);
            state.zonesEnabled = {{ZoneBackend::EVENT, true},
                                  {ZoneBackend::EXCLUSION, false},
                                  {ZoneBackend::INCLUSION, true}};
            state.counterLinesEnabled = true;
            state.ptzTimeSwitching = true;
            state.timingBufferSize = 3;
        });
        http.setSecured(secured);
        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* zonesTab = main.item("zoneConfiguration");
        QObject* rules = main.item("rulesConfiguration");
        QVERIFY(context && zonesTab && rules);
        QSignalSpy securedState(context, &TavrixPointcloudContext::recievedSecuredState);
        context->connectToCommandServer("127.0.0.1", QString::number(server.port()), "site");
        if (secured) {
            QTRY_VERIFY_WITH_TIMEOUT(!securedState.isEmpty(), WAIT_MS);
            QSignalSpy dataConnected(context, &TavrixPointcloudContext::dataConnected);
            HttpClient::instance()->logIn(SimHttpSecurity::FACTORY_ADMIN_NAME,
                                          SimHttpSecurity::FACTORY_ADMIN_PASSWORD);
            QTRY_VERIFY_WITH_TIMEOUT(!dataConnected.isEmpty(), WAIT_MS);
        }
        QVERIFY(configModeWhileLive(context));

        // Live runs: the lists, the switches and the global values are the
        // server's, and every control of the table takes input.
        auto* eventGroup = zonesTab->property("eventGroup").value<QObject*>();
        auto* exclusionGroup = zonesTab->property("exclusionGroup").value<QObject*>();
        auto* inclusionGroup = zonesTab->property("inclusionGroup").value<QObject*>();
        QObject* groups[] = {eventGroup, exclusionGroup, inclusionGroup};
        const auto switchOf = [](QObject* group) {
            return group->property("enableSwitch").value<QQuickItem*>();
        };
        const auto switchesShowTheServer = [&] {
            return switchOf(eventGroup)->property("checked").toBool() &&
                   !switchOf(exclusionGroup)->property("checked").toBool() &&
                   switchOf(inclusionGroup)->property("checked").toBool() &&
                   zonesTab->property("counterLineSwitch")
                       .value<QObject*>()
                       ->property("checked")
                       .toBool();
        };
        QVERIFY(showTab(main, "zonesTab", "zoneConfiguration"));
        QVERIFY(QMetaObject::invokeMethod(
            zonesTab, "expandGroup", Q_ARG(QVariant, ZoneBackend::EVENT), Q_ARG(QVariant, true)));
        zonesTab->property("counterLineExpandButton")
            .value<QObject*>()
            ->setProperty("checked", true);
        main.item("recordConfigurations")->setProperty("expanded", true);
        QTRY_VERIFY_WITH_TIMEOUT(switchesShowTheServer() && rowCount(zonesTab, "eventModel") > 0 &&
                                     rowCount(zonesTab, "exclusionModel") > 0 &&
                                     rowCount(zonesTab, "counterLineModel") > 0 &&
                                     rowCount(rules, "ptzModel") == 2 &&
                                     rules->property("serverTrackCount").toInt() == 3 &&
                                     rules->property("stitchingFromServer").toBool(),
                                 WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(controlsNot(main, true, true).isEmpty(),
                                  qPrintable(controlsNot(main, true, true).join(", ")), WAIT_MS);

        // Whether the stop's answer came and both sides hold live stopped;
        // every answer asked for before it has come first (one taken after
        // the stop would read the zones again, their rows gone meanwhile).
        const auto stopLive = [&] {
            if (!QTest::qWaitFor([&] { return server.idle(); }, WAIT_MS))
                return false;
            QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
            context->stopLive();
            return QTest::qWaitFor(
                [&] {
                    return !stopped.isEmpty() && !context->isCapturing() &&
                           !server.snapshot().serverState.is_capturing();
                },
                WAIT_MS);
        };
        QVERIFY(stopLive());
        if (!secured) {
            // Started again, its lidars spin up, and the data stream is
            // aimed at the server once more: refused, as the operator sees
            // it before the next stop.
            QSignalSpy spunUp(context, &TavrixPointcloudContext::sensorSpunUp);
            context->startLive();
            QTRY_VERIFY_WITH_TIMEOUT(context->isCapturing() && spunUp.count() >= 2, WAIT_MS);
            QVERIFY(stopLive());
        }
        server.clearRequests();
        const std::size_t stoppedAt = server.jsonCommands().size();
        {
            std::lock_guard<std::mutex> lock(messagesLock);
            messageTitles.clear();
        }

        // The zone tab shown again asks for its switches: the answers set
        // them, and enable none.
        QVERIFY(showTab(main, "rulesTab", "rulesConfiguration"));
        QSignalSpy answers(ZoneBackend::instance(), &ZoneBackend::zonesEnabled);
        QVERIFY(showTab(main, "zonesTab", "zoneConfiguration"));
        QTRY_VERIFY_WITH_TIMEOUT(answers.count() >= 3, WAIT_MS);
        // The zones' rows are there to be looked at: the stopped server's
        // zones, as it holds them.
        QTRY_VERIFY2_WITH_TIMEOUT(zonesShownAsHeld(server.snapshot()) &&
                                      rowCount(zonesTab, "eventModel") > 0,
                                  qPrintable(siteShown(zonesTab, rules)), WAIT_MS);
        const QStringList leaks = controlsNot(main, false, false);
        QVERIFY2(leaks.isEmpty(), qPrintable("usable with live stopped: " + leaks.join(", ")));
        QVERIFY2(switchesShowTheServer(), "a zone or counter-line switch shows off what is on");

        // A group not open before the stop opens, and shows its rows.
        QVERIFY(showTab(main, "zonesTab", "zoneConfiguration"));
        auto* expand = exclusionGroup->property("expandButton").value<QQuickItem*>();
        // Clicked as its mouse area does (the minimal platform's window is
        // too small for the panel).
        QVERIFY(usable(expand));
        QVERIFY(QMetaObject::invokeMethod(expand, "toggle"));
        QTRY_VERIFY_WITH_TIMEOUT(exclusionGroup->property("expanded").toBool(), WAIT_MS);
        auto* exclusionRows = exclusionGroup->property("rows").value<QObject*>();
        QCOMPARE(exclusionRows->property("count").toInt(), rowCount(zonesTab, "exclusionModel"));
        for (QObject* group : groups)
            QVERIFY(!usable(switchOf(group)));

        for (const auto& tab : NOTED_TABS) {
            QVERIFY(showTab(main, tab[0], tab[1]));
            const QList<QQuickItem*> notes = itemsNamed(main.item(tab[1]), "liveNeededNote");
            QVERIFY2(notes.size() == 1 && notes.first()->isVisible() &&
                         notes.first()->property("text").toString().contains("must be"),
                     tab[1]);
        }

        // Global values changed past their controls, then every APPLY ALL
        // as far as it takes a click; then the rules and sensor tabs' own
        // apply, past their buttons, which the server context refuses.
        itemsNamed(rules, "trackCount").first()->setProperty("value", 4);
        itemsNamed(rules, "distance").first()->setProperty("value", 123);
        for (const char* page : {"zoneConfiguration", "rulesConfiguration", "ptzConfiguration",
                                 "sensorConfiguration", "serverSettings"}) {
            for (const char* name : {"applyAllButton", "applyButton"}) {
                for (QQuickItem* button : itemsNamed(main.item(page), name)) {
                    if (usable(button))
                        QMetaObject::invokeMethod(button, "clicked");
                }
            }
        }
        QVERIFY(QMetaObject::invokeMethod(rules, "applyAll"));
        QVERIFY(QMetaObject::invokeMethod(main.item("sensorConfiguration"), "applyAll"));
        context->getRules();
        QTRY_VERIFY_WITH_TIMEOUT(jsonCommandSent(server, "getRules", stoppedAt), WAIT_MS);
        const QStringList edits = editRequests(server, stoppedAt);
        QVERIFY2(edits.isEmpty(), qPrintable("sent with live stopped: " + edits.join(", ")));
        QVERIFY2(titles().contains("Location Not Started [site]"), qPrintable(titles().join(", ")));

        // Live again: editable again, and an edit reaches the server.
        context->startLive();
        QTRY_VERIFY_WITH_TIMEOUT(context->isCapturing(), WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(controlsNot(main, true, true).isEmpty(),
                                  qPrintable(controlsNot(main, true, true).join(", ")), WAIT_MS);
        // A distance other than the one the tab holds for the server's.
        const int distance = qRound(rules->property("serverDistance").toDouble() * 10) + 5;
        itemsNamed(rules, "distance").first()->setProperty("value", distance);
        QVERIFY(showTab(main, "rulesTab", "rulesConfiguration"));
        QQuickItem* apply = itemsNamed(rules, "applyButton").first();
        QTRY_VERIFY_WITH_TIMEOUT(usable(apply), WAIT_MS);
        QMetaObject::invokeMethod(apply, "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(jsonCommandSent(server, "EditObjectStitchingParams", stoppedAt),
                                 WAIT_MS);
    }

    // A client joins a server whose live processing is stopped, and stays in
    // monitor mode or enters configuration mode. The server holds its site
    // as it does for a client that was connected when live stopped: the
    // view, the zone and line lists, the rule groups, the sensors and the
    // cameras show it, read-only, and nothing is edited or started. Before,
    // the joining client showed the sensors alone until live started (the
    // zone lists, the counter lines, the rules and the camera list were
    // asked for only while the server captures). The rules tab's global
    // values come with the rules, once the server tells that its rules are
    // enabled, as for a capturing server: one whose rules are disabled shows
    // neither, and the form keeps its own values. Before, the global values
    // stayed the form's while the rules showed.
    void joiningAStoppedServerShowsTheSite_data()
    {
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<bool>("rulesEnabled");
        QTest::newRow("monitor mode") << false << true;
        QTest::newRow("configuration mode") << true << true;
        QTest::newRow("monitor mode, rules disabled") << false << false;
    }

    void joiningAStoppedServerShowsTheSite()
    {
        QFETCH(bool, configuration);
        QFETCH(bool, rulesEnabled);
        const QString ip = QStringLiteral("127.0.0.78");
        const QJsonObject camera{
            {"ip", ip},
            {"name", "gate"},
            {"camera_model", "Generic"},
            {"pose", QJsonObject{{"position", QJsonArray{0, -12, 3}}}},
            {"FieldOfView", QJsonObject{{"shape", "sector"}, {"Sector", QJsonArray{1, 2, 15}}}}};
        const QJsonObject cameras{{"reply", "OK"},
                                  {"result", QJsonArray{QJsonObject{{"PTZCamera", camera}}}}};
        sim.setJsonReply("getCameras", QJsonDocument(cameras).toJson().toStdString());
        sim.update([&](SimState& state) {
            state.serverState.set_mode(korvanta::tavrix::protobuf::LIVE);
            state.serverState.set_is_capturing(false);
            state.serverState.set_is_paused(false);
            state.serverState.set_brec_name("");
            state.rulesEnabled = rulesEnabled;
        });
        sim.clearRequests();
        const std::size_t joinedAt = sim.jsonCommands().size();

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* rules = main.item("rulesConfiguration");
        QObject* zonesTab = main.item("zoneConfiguration");
        QObject* ptzTab = main.item("ptzConfiguration");
        auto* root = main.window->findChild<TavrixRootEntity*>();
        QVERIFY(context && rules && zonesTab && ptzTab && root);
        SimState held = sim.snapshot();
        QVERIFY(!held.counterLines.empty() && !held.rules.empty() &&
                held.sensorLocation.sensor_size() > 0);
        // The form's own global values differ from the server's.
        const GlobalsShown globalsShown(rules);
        const QString formGlobals = globalsShown();
        QVERIFY2(formGlobals != globalsHeld(held), qPrintable(formGlobals));
        // Rules disabled, the tab shows no rule and keeps the form's values.
        if (!rulesEnabled)
            held.rules.clear();
        const QString globals = rulesEnabled ? globalsHeld(held) : formGlobals;
        const auto shownAsHeld = [&] {
            return siteShownAsHeld(zonesTab, rules, root, held) && context->cameraListReceived() &&
                   rowCount(ptzTab, "camerasModel") == 1 && globalsShown() == globals;
        };
        const auto shown = [&] {
            return siteShown(zonesTab, rules, root) +
                   QString(", cameras %1; ").arg(rowCount(ptzTab, "camerasModel")) + globalsShown();
        };

        // The server's answer on its rules is what decides (with rules
        // disabled, the groups and the form show what they showed before).
        QSignalSpy rulesState(context, &TavrixPointcloudContext::rulesEnabledStateDelivered);
        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QTRY_VERIFY_WITH_TIMEOUT(context->isConnectedToCommands() &&
                                     context->clientMode() == TavrixPointcloudContext::MODE_MONITOR,
                                 WAIT_MS);
        if (configuration) {
            // The switch's state answer repeats the server's mode, which the
            // context echoes as a live start.
            QSignalSpy echo(context, &TavrixPointcloudContext::liveStarted);
            context->switchToConfigMode();
            QTRY_VERIFY_WITH_TIMEOUT(context->configMode() && !echo.isEmpty(), WAIT_MS);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rulesState.isEmpty(), WAIT_MS);
        QCOMPARE(rulesState.first(), (QList<QVariant>{true, rulesEnabled}));
        QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(), qPrintable(shown()), WAIT_MS);
        QVERIFY(!context->isCapturing());
        QVERIFY(!sim.snapshot().serverState.is_capturing());
        QVERIFY(sim.requests("StartPlay").empty());
        if (!rulesEnabled)
            QVERIFY(!jsonCommandSent(sim, "getRules", joinedAt));
        const QStringList edits = editRequests(sim, joinedAt);
        QVERIFY2(edits.isEmpty(), qPrintable("sent with live stopped: " + edits.join(", ")));
        QVERIFY(!rules->property("rulesAllowed").toBool());
        QVERIFY(!zonesTab->property("zoneAddAllowed").toBool());
    }

    // Live stopped, a recording played and paused, then LIVE chosen: the
    // server leaves the recording and shows its live site, still stopped.
    // The view, the zone and line lists, the rule groups with the rules tab's
    // global values, and the sensors show that site as the server holds it,
    // read while live is stopped, and nothing is edited; so also after
    // configuration mode is entered again, whose state answer repeats the
    // server's mode. Before, the zones went from the view and the lists until
    // live started, and the counter lines and sensors stayed the recording's
    // (later, the global values alone stayed the recording's). A server may report the live mode
    // with the stop, or keep reporting playback, as the simulated one does.
    // A recording chosen and not played leaves the server in its live site:
    // the screens keep it as last read (the zones went from the view and the
    // lists with the choice, until live started), and nothing is stopped.
    // A playback paused before another recording was chosen, or played to
    // its end, still holds the server in the recording: LIVE stops it too.
    // Before, it stayed paused while the screens showed LIVE (and its start
    // button "Disconnect"), or the view kept no zones and the rest the
    // recording's. A recording played to its end leaves the site on screen
    // as the server holds it, stopped; before, the zones went from the view
    // and the lists and the rule groups emptied, the counter lines alone
    // staying, until LIVE was chosen.
    void liveChosenAfterAPlaybackShowsTheSite_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("reportsLive");
        QTest::newRow("mode stays playback") << int(PAUSED) << false;
        QTest::newRow("mode reported live") << int(PAUSED) << true;
        QTest::newRow("recording chosen, not played") << int(CHOSEN_ONLY) << false;
        QTest::newRow("paused, another recording chosen, mode stays playback")
            << int(PAUSED_OTHER_CHOSEN) << false;
        QTest::newRow("paused, another recording chosen, mode reported live")
            << int(PAUSED_OTHER_CHOSEN) << true;
        QTest::newRow("played to its end, mode stays playback") << int(PLAYED_TO_ITS_END) << false;
        QTest::newRow("played to its end, mode reported live") << int(PLAYED_TO_ITS_END) << true;
    }

    void liveChosenAfterAPlaybackShowsTheSite()
    {
        QFETCH(int, left);
        QFETCH(bool, reportsLive);
        const bool played = left != CHOSEN_ONLY;
        // Live and capturing, unsecured, as every case starts.
        const SimState site = sim.snapshot();
        QVERIFY(!site.recordings.empty() && !site.counterLines.empty() && !site.rules.empty() &&
                site.sensorLocation.sensor_size() > 0);
        QVERIFY(site.serverState.mode() == korvanta::tavrix::protobuf::LIVE &&
                site.serverState.is_capturing() && !site.serverState.is_paused() &&
                site.serverState.brec_name().empty());

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QObject* rules = main.item("rulesConfiguration");
        QObject* zonesTab = main.item("zoneConfiguration");
        QObject* source = main.item("sourceSwitch");
        QObject* combo = main.item("sourceCombo");
        auto* root = main.window->findChild<TavrixRootEntity*>();
        QVERIFY(context && rules && zonesTab && source && combo && root);
        auto* recordings = source->property("recordingList").value<QObject*>();
        QVERIFY(recordings);

        // What the screens show, against what the server holds.
        const GlobalsShown globalsShown(rules);
        const auto shownAsHeld = [&](const SimState& held) {
            return siteShownAsHeld(zonesTab, rules, root, held) &&
                   globalsShown() == globalsHeld(held);
        };
        const auto shown = [&] { return siteShown(zonesTab, rules, root) + "; " + globalsShown(); };

        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QVERIFY(configModeWhileLive(context));
        QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(sim.snapshot()), qPrintable(shown()), WAIT_MS);
        QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
        context->stopLive();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() && !context->isCapturing() &&
                                     !sim.snapshot().serverState.is_capturing(),
                                 WAIT_MS);

        // PLAYBACK and a recording from the list, as the source switch's
        // controls do it; the server tells the choice with its state. Then
        // it is played and paused.
        QTRY_VERIFY_WITH_TIMEOUT(combo->property("enabled").toBool(), WAIT_MS);
        combo->setProperty("currentIndex", 1);
        const QString recording = QString::fromStdString(sim.snapshot().recordings.front());
        QVERIFY(
            QMetaObject::invokeMethod(recordings, "recordingSelected", Q_ARG(QString, recording)));
        QTRY_COMPARE_WITH_TIMEOUT(context->brecFileName(), recording, WAIT_MS);
        if (played) {
            // The answers as well as the server's state: an answer that came
            // after the next step would set the controls back to what it
            // answers (the pause's, for one, back to paused after another
            // recording was chosen). An operator's choice comes from the list
            // asked for after it.
            QSignalSpy started(context, &TavrixPointcloudContext::playbackStarted);
            context->startPlayback(recording);
            QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && context->serverMode() == 1 &&
                                         context->isCapturing() &&
                                         source->property("playbackControlState").toInt() == 0,
                                     WAIT_MS);
            QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(sim.snapshot()), qPrintable(shown()), WAIT_MS);
            if (left == PLAYED_TO_ITS_END) {
                // The server tells the end with its state and its notice.
                QSignalSpy completed(context, &TavrixPointcloudContext::playbackCompleted);
                const std::size_t endedAt = sim.jsonCommands().size();
                QVERIFY(sim.endPlayback());
                QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty() && !context->isCapturing() &&
                                             source->property("playbackControlState").toInt() == 5,
                                         WAIT_MS);
                QCOMPARE(completed.first().value(0).toString(), QString("Replay completed"));
                // It stays in the recording, stopped, and holds its site:
                // the screens show it, read again.
                QTRY_VERIFY2_WITH_TIMEOUT(jsonCommandSent(sim, "getRules", endedAt) &&
                                              shownAsHeld(sim.snapshot()),
                                          qPrintable(shown()), WAIT_MS);
            } else {
                QSignalSpy paused(context, &TavrixPointcloudContext::playbackPaused);
                context->pausePlayback();
                QTRY_VERIFY_WITH_TIMEOUT(!paused.isEmpty() && context->isPaused() &&
                                             source->property("playbackControlState").toInt() == 1,
                                         WAIT_MS);
            }
            if (left == PAUSED_OTHER_CHOSEN) {
                // Read with the choice while paused: the zones the paused
                // recording shows.
                const QString other = QString::fromStdString(sim.snapshot().recordings.back());
                QVERIFY(other != recording);
                QVERIFY(QMetaObject::invokeMethod(recordings, "recordingSelected",
                                                  Q_ARG(QString, other)));
                QTRY_VERIFY_WITH_TIMEOUT(context->brecFileName() == other &&
                                             source->property("playbackControlState").toInt() == 3,
                                         WAIT_MS);
                QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(sim.snapshot()), qPrintable(shown()),
                                          WAIT_MS);
            }
            QTRY_VERIFY_WITH_TIMEOUT(combo->property("enabled").toBool(), WAIT_MS);

            // The live site is not the recording's: other zone names, one
            // more counter line, a rule and a lidar fewer, other global rule
            // values.
            sim.update([reportsLive](SimState& state) {
                // Told with the stop's state.
                if (reportsLive)
                    state.serverState.set_mode(korvanta::tavrix::protobuf::LIVE);
                for (auto& kind : state.zones) {
                    for (auto& zone : kind.second)
                        zone.mutable_zone()->set_name(zone.zone().name() + " live");
                }
                auto exit = state.counterLines.front();
                exit.name = "Exit";
                state.counterLines.push_back(exit);
                state.rules.pop_back();
                state.sensorLocation.mutable_sensor()->RemoveLast();
                state.timingBufferSize = 5;
                state.timingInterval = 45;
                state.stitchingDistance = 4.5;
                state.stitchingDeadTime = 900;
                state.stitchingClassType = 388;
            });
            QVERIFY(!shownAsHeld(sim.snapshot()));
        }
        const SimState liveSite = sim.snapshot();
        const std::size_t chosenAt = sim.jsonCommands().size();
        sim.clearRequests();

        combo->setProperty("currentIndex", 0);
        // A server in its playback is stopped, and shows its live site, not
        // capturing; its start button offers a start.
        if (played)
            QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("StopPlay").empty(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!sim.snapshot().serverState.is_capturing() &&
                                     !sim.snapshot().serverState.is_paused() &&
                                     !context->isCapturing() && !context->isPaused() &&
                                     !source->property("start").toBool(),
                                 WAIT_MS);
        if (reportsLive) {
            QTRY_COMPARE_WITH_TIMEOUT(int(context->serverMode()), 0, WAIT_MS);
            QCOMPARE(sim.snapshot().serverState.mode(), korvanta::tavrix::protobuf::LIVE);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(shownAsHeld(liveSite), qPrintable(shown()), WAIT_MS);

        // Configuration mode left and entered again: the server's answer to
        // the state request repeats its mode, as a live start or a stop of
        // live (the context's echo of the mode).
        context->switchToMonitorMode();
        QTRY_COMPARE_WITH_TIMEOUT(context->clientMode(), TavrixPointcloudContext::MODE_MONITOR,
                                  WAIT_MS);
        QSignalSpy echoLive(context, &TavrixPointcloudContext::liveStarted);
        QSignalSpy echoPlayback(context, &TavrixPointcloudContext::liveStopped);
        context->switchToConfigMode();
        QTRY_VERIFY_WITH_TIMEOUT(
            context->configMode() && echoLive.count() + echoPlayback.count() > 0, WAIT_MS);
        QVERIFY2(shownAsHeld(liveSite), qPrintable(shown()));
        QVERIFY(!context->isCapturing());
        const QStringList edits = editRequests(sim, chosenAt);
        QVERIFY2(edits.isEmpty(), qPrintable("sent with live stopped: " + edits.join(", ")));
        QVERIFY(!rules->property("rulesAllowed").toBool());
        QVERIFY(!zonesTab->property("zoneAddAllowed").toBool());
        // A recording only chosen had nothing to stop.
        if (!played)
            QVERIFY(sim.requests("StopPlay").empty());
    }

    // A camera's window opened before the scene's server sent its camera
    // list, which brings the camera's video address: the list that joining
    // a server with live stopped reads failed (a busy server), and nothing
    // else asks for it while live is stopped. The window asks for it, and
    // takes the address once it came.
    void cameraWindowAsksForTheCameraList()
    {
        const QString ip = QStringLiteral("127.0.0.77");
        stoppedWithCamera(QJsonObject{{"ip", ip},
                                      {"name", "gate"},
                                      {"camera_model", "Generic"},
                                      {"video_url", "rtsp://" + ip + ":8554/gate"}});
        SimFault busy;
        busy.code = grpc::StatusCode::UNAVAILABLE;
        sim.setJsonFault("getCameras", busy);

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        QVERIFY(context);
        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QTRY_VERIFY_WITH_TIMEOUT(context->isConnectedToCommands() &&
                                     context->clientMode() == TavrixPointcloudContext::MODE_MONITOR,
                                 WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(titles().contains("Error received for api getCameras [site]"),
                                  qPrintable(titles().join(", ")), WAIT_MS);
        sim.clearFaults();
        QVERIFY(!context->cameraListReceived());
        const std::size_t first = sim.jsonCommands().size();

        main.openCameraWindow("gate", ip, "operator", "secret", QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(main.cameraWindow(ip), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(jsonCommandSent(sim, "getCameras", first), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(context->cameraListReceived(), WAIT_MS);
        auto* area = main.cameraWindow(ip)->property("videoArea").value<QObject*>();
        QVERIFY(area);
        auto* control = area->property("control").value<QObject*>();
        QVERIFY(control);
        QTRY_VERIFY_WITH_TIMEOUT(
            control->property("videoUrl").toString().endsWith(ip + ":8554/gate"), WAIT_MS);
        QVERIFY(!area->property("addressMissing").toBool());
        QMetaObject::invokeMethod(main.form, "closeCameraStreamWindow", Q_ARG(QString, ip));
        QTRY_VERIFY_WITH_TIMEOUT(!main.cameraWindow(ip), WAIT_MS);
    }

    // Live started by another client while this one shows the stopped
    // server: only the server's state tells of that start, and it brings the
    // camera list, so the view shows the camera's field of view and the PTZ
    // tab lists the camera. Before, neither came until this client's own
    // start or mode switch.
    void anotherClientsLiveStartBringsTheCameras()
    {
        namespace pb = korvanta::tavrix::protobuf;
        const QString ip = QStringLiteral("127.0.0.78");
        const QJsonObject pose{{"position", QJsonArray{0.0, -13.0, 4.0}},
                               {"ypr", QJsonArray{1.5708, 0.0, 0.0}}};
        const QJsonObject fov{{"shape", "sector"}, {"Sector", QJsonArray{-0.5, 0.5, 20.0}}};
        stoppedWithCamera(
            QJsonObject{{"ip", ip}, {"name", "yard"}, {"pose", pose}, {"FieldOfView", fov}});

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        auto* root = main.window->findChild<TavrixRootEntity*>();
        QObject* ptzTab = main.item("ptzConfiguration");
        QVERIFY(context && root && ptzTab);
        const auto tabListsCamera = [&] {
            auto* model = qobject_cast<QAbstractItemModel*>(
                ptzTab->property("camerasModel").value<QObject*>());
            if (!model)
                return false;
            const int host = model->roleNames().key("host", -1);
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, 0).data(host).toString() == ip)
                    return true;
            }
            return false;
        };
        // The earlier cases' clients gone, this one's pushes come once it
        // asked for the JSON pushes, the last of its topics.
        QTRY_COMPARE_WITH_TIMEOUT(sim.subscriberCount(pb::JSON_PUSH), std::size_t(0), WAIT_MS);
        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QTRY_VERIFY_WITH_TIMEOUT(context->isConnectedToCommands() &&
                                     context->clientMode() == TavrixPointcloudContext::MODE_MONITOR,
                                 WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(sim.subscriberCount(pb::JSON_PUSH), std::size_t(1), WAIT_MS);
        QVERIFY(pushesTaken(sim, client->board(), QStringLiteral("Before the other start")));
        QVERIFY(!context->isCapturing());
        QVERIFY(!context->cameraListReceived());
        QVERIFY(!tabListsCamera());
        const std::size_t first = sim.jsonCommands().size();

        // The other client: a command connection of its own.
        const auto other = pb::TavrixService::NewStub(
            grpc::CreateChannel(sim.target(), grpc::InsecureChannelCredentials()));
        grpc::ClientContext call;
        call.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(WAIT_MS));
        pb::StartPlayRequest live;
        live.set_mode(pb::LIVE);
        pb::RequestResult started;
        QVERIFY(other->StartPlay(&call, live, &started).ok() && started.result());

        QTRY_VERIFY_WITH_TIMEOUT(context->isCapturing(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(jsonCommandSent(sim, "getCameras", first), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(context->cameraListReceived(), WAIT_MS);
        QVERIFY(root->getFov2DZone(ip));
        QTRY_VERIFY_WITH_TIMEOUT(tabListsCamera(), WAIT_MS);
    }
};

int tavrix_qtest_LiveStopScreensTest(int argc, char* argv[])
{
    // As the main window test: software rendering, and the minimal platform,
    // which frees its screen for the leak check.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    LiveStopScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LiveStopScreensTest.moc"
