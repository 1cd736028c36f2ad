// The main window's screens with the real server context against the
// simulated server: what they show of the server's zones, counter lines and
// rules while live processing is stopped.
#include "ClientTestEnvironment.h"
#include "MainWindowHarness.h"

#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "zones/ZoneBackend.h"

#include <QApplication>
#include <QtTest>

#include <memory>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::sim::SimState;
using tavrix_ui::ZoneBackend;

namespace {

constexpr int WAIT_MS = 20000;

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

} // namespace

class LiveStopScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> client;
    korvanta::tavrix::sim::SimHttpSecurity http;
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        sim.update([](SimState& state) { korvanta::tavrix::sim::fillDemoState(state); });
        sim.start();
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
    }

    void cleanupTestCase()
    {
        http.stop();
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
        QTRY_VERIFY_WITH_TIMEOUT(context->isConnectedToCommands() &&
                                     context->clientMode() == TavrixPointcloudContext::MODE_MONITOR,
                                 WAIT_MS);
        context->switchToConfigMode();
        QTRY_VERIFY_WITH_TIMEOUT(context->configMode() && context->isCapturing(), WAIT_MS);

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
        QTRY_VERIFY_WITH_TIMEOUT(shown(), WAIT_MS);
        QVERIFY(rules->property("rulesAllowed").toBool());

        QSignalSpy stopped(context, &TavrixPointcloudContext::liveStopped);
        context->stopLive();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() && !context->isCapturing(), WAIT_MS);
        // The server's pushed state comes after the reply: both are taken.
        QTRY_VERIFY_WITH_TIMEOUT(!sim.snapshot().serverState.is_capturing(), WAIT_MS);
        QTest::qWait(300);
        const SimState afterStop = sim.snapshot();
        QCOMPARE(heldZoneNames(afterStop, ZoneBackend::EVENT), events);
        QCOMPARE(afterStop.rules.size(), held.rules.size());
        QVERIFY2(shown(), qPrintable(QString("zones %1/%2/%3, lines %4, rules %5/%6/%7")
                                         .arg(zoneNames(ZoneBackend::EVENT).join(","))
                                         .arg(zoneNames(ZoneBackend::EXCLUSION).join(","))
                                         .arg(zoneNames(ZoneBackend::INCLUSION).join(","))
                                         .arg(rowCount(zonesTab, "counterLineModel"))
                                         .arg(rowCount(rules, "recordModel"))
                                         .arg(rowCount(rules, "ptzModel"))
                                         .arg(rowCount(rules, "networkModel"))));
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
        sim.start();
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
