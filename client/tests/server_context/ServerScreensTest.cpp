// The bottom bar's server screens with the real server context, server list
// and HTTP client against the simulated server on loopback, on the ports an
// operator's address alone reaches: commands on 17177, the security endpoint
// on 8080 (CTest runs it in a network namespace of its own).
#include "ClientTestEnvironment.h"
#include "ContextTestStream.h"

#include "messages/StatusBarMessageModel.h"
#include "server_config/ServerInfoModel.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"

#include <grpc_client/GrpcClient.h>
#include <sim_stream/SimStreamBinding.h>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr std::uint16_t COMMAND_PORT = 17177;
constexpr std::uint16_t HTTP_PORT = 8080;

// The main form's part that the bar reads, the context and the server list
// as the main window holds them, and the bar.
const char* const SCENE = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "qrc:/gui/qml/window"

Window {
    width: 1400
    height: 800
    visible: true

    Item {
        id: mainForm
        anchors.fill: parent
        property bool playBackOn: false
        property alias rootVisualizer: visualizer
        property alias settings: settingsPanel
        signal showRecordingButton(bool show)
        signal enableRecordingButton(bool enabled)
        signal stopRecording()
        signal exitConfigConfirm()

        Item { id: visualizer; property bool zoneEdit: false }
        Item { id: settingsPanel; visible: false }

        PointcloudContext { id: serverContext; objectName: "serverContext" }
        ServerInfoModel { id: serverInfoModel; objectName: "serverInfoModel" }

        BottomBar {
            objectName: "bottomBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
)";

// The confirmation of configuration mode beside the context, as the settings
// panel holds it outside configuration mode.
const char* const CONFIRM_SCENE = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "qrc:/gui/qml/server"

Window {
    width: 400
    height: 500
    visible: true

    Item {
        id: mainForm
        anchors.fill: parent
        signal exitConfigConfirm()
        // CANCEL closes the dialog, as the main form's settings panel goes.
        onExitConfigConfirm: confirmDialog.visible = false

        PointcloudContext { id: serverContext; objectName: "serverContext" }
        ConfigConfirmDlg { id: confirmDialog; objectName: "configConfirm"; anchors.fill: parent }
    }
}
)";

tavrix_sim::SimStreamServer::Options screenStreamOptions()
{
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 10;
    options.scene.rows = 2;
    options.scene.columns = 8;
    return options;
}

} // namespace

class ServerScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> client;
    korvanta::tavrix::sim::SimHttpSecurity http;
    tavrix_sim::SimStreamService stream{screenStreamOptions()};
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", COMMAND_PORT};

    QObject* find(QObject* root, const char* name)
    {
        return root->findChild<QObject*>(QLatin1String(name));
    }

    // The titles of the status list's rows from row `from` on.
    static QStringList statusTitles(int from = 0)
    {
        StatusBarMessageModel* model = StatusBarMessageModel::getInstance();
        QStringList titles;
        for (int row = from; row < model->rowCount(); ++row)
            titles << model->index(row).data(StatusBarMessageModel::TitleRole).toString();
        return titles;
    }

    static bool statusShows(const QString& title, int from = 0)
    {
        return QTest::qWaitFor([&] { return statusTitles(from).contains(title); }, WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        tavrix_sim::bindStreamToServer(sim, stream);
        try {
            sim.start();
            http.start("127.0.0.1", HTTP_PORT);
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QString("the simulated server needs the loopback ports %1 and %2, "
                                     "which another program holds: %3")
                                 .arg(COMMAND_PORT)
                                 .arg(HTTP_PORT)
                                 .arg(error.what())));
        }
    }

    void cleanupTestCase()
    {
        http.stop();
        sim.stop();
    }

    // A case that stopped the server and failed before its return leaves it
    // running for the next.
    void cleanup()
    {
        if (!sim.isRunning())
            sim.start();
    }

    void addingAServerConnectsToIt()
    {
        QQmlApplicationEngine engine;
        engine.loadData(SCENE, QUrl(QStringLiteral("qrc:/gui/qml/ServerScreensTestScene.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject* window = engine.rootObjects().first();
        QObject* bar = find(window, "bottomBar");
        QVERIFY(bar);
        QCOMPARE(bar->property("serverText").toString(), QString("No Server Selected"));

        // The add page, as "Add New Server" shows it, filled in and accepted.
        QObject* form = find(window, "connectServer");
        QVERIFY(form);
        QMetaObject::invokeMethod(form, "clearServerInfo");
        find(form, "nameField")->setProperty("text", "sim");
        find(form, "ipField")->setProperty("text", "127.0.0.1");
        QMetaObject::invokeMethod(form, "accept");
        QCOMPARE(bar->property("popupTitle").toString(), QString("Server Status"));

        QObject* status = find(window, "statusPage");
        QObject* stateText = find(status, "stateText");
        QTRY_COMPARE_WITH_TIMEOUT(stateText->property("text").toString(), QString("Connected"),
                                  WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(bar->property("serverText").toString(), QString("sim"), WAIT_MS);
        auto* model = qobject_cast<ServerInfoModel*>(find(window, "serverInfoModel"));
        QVERIFY(model);
        QVERIFY(model->containsServerName("sim"));
        QVERIFY(model->containsServerIP("127.0.0.1"));
        QCOMPARE(model->data(model->index(0), ServerInfoModel::PortRole).toString(),
                 QString::number(COMMAND_PORT));

        // A restart of the client goes back to the same server by itself.
        QSettings stored(ServerInfoModel::settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(stored.value("ServerConnectedOrder").toStringList(), QStringList{"sim"});

        // The server goes away: its error opens the status pop-up; back, and
        // the client is connected again.
        auto* statusPopup = bar->property("statusPopup").value<QObject*>();
        QVERIFY(statusPopup);
        QVERIFY(!statusPopup->property("opened").toBool());
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(statusPopup->property("opened").toBool(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(bar->property("serverText").toString(),
                                  QString("No Server Selected"), WAIT_MS);
        sim.start();
        QTRY_COMPARE_WITH_TIMEOUT(bar->property("serverText").toString(), QString("sim"), WAIT_MS);
        QVERIFY(model->containsServerName("sim"));
    }

    // Another client holds configuration mode: the server refuses this
    // one's CONFIRM, and the confirmation tells so where CONFIRM was
    // pressed, until CANCEL closes it. Once the other client has left, the
    // confirmation opened again tells no old refusal, and CONFIRM enters it.
    void refusedConfirmIsToldWhereItWasPressed()
    {
        korvanta::tavrix::grpc_client::GrpcClient other;
        QVERIFY(QTest::qWaitFor([&] { return other.tryConnectToServer(sim.target()); }, WAIT_MS));
        std::atomic<int> otherGranted{-1};
        other.requestSwitchConfigMode([&](bool granted) { otherGranted = granted ? 1 : 0; },
                                      [&](const grpc::Status&) { otherGranted = 0; });
        QTRY_COMPARE_WITH_TIMEOUT(otherGranted.load(), 1, WAIT_MS);
        QVERIFY(sim.configLeaseHeld());

        QQmlApplicationEngine engine;
        engine.loadData(CONFIRM_SCENE,
                        QUrl(QStringLiteral("qrc:/gui/qml/ConfirmScreensTestScene.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        auto* context = qobject_cast<TavrixPointcloudContext*>(find(window, "serverContext"));
        auto* dialog = qobject_cast<QQuickItem*>(find(window, "configConfirm"));
        QVERIFY(window && context && dialog);
        auto* confirm = qobject_cast<QQuickItem*>(find(dialog, "confirmButton"));
        auto* cancel = qobject_cast<QQuickItem*>(find(dialog, "cancelButton"));
        auto* refusal = qobject_cast<QQuickItem*>(find(dialog, "confirmRefusal"));
        auto* icon = qobject_cast<QQuickItem*>(find(dialog, "settingIcon"));
        QVERIFY(confirm && cancel && refusal && icon);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto press = [&](QQuickItem* button) {
            const QPointF centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        };
        const auto pressConfirm = [&] { press(confirm); };

        context->connectToCommandServer("127.0.0.1", QString::number(COMMAND_PORT), "sim");
        QTRY_VERIFY_WITH_TIMEOUT(confirm->isEnabled() &&
                                     context->clientMode() == TavrixPointcloudContext::MODE_MONITOR,
                                 WAIT_MS);
        QVERIFY(!refusal->isVisible());
        pressConfirm();
        QTRY_VERIFY_WITH_TIMEOUT(refusal->isVisible(), WAIT_MS);
        QCOMPARE(refusal->property("text").toString(),
                 QStringLiteral("The server refused configuration mode: another client may be in "
                                "it. One client at a time can be."));
        QVERIFY(icon->isVisible());
        QVERIFY(confirm->isEnabled());
        QCOMPARE(context->clientMode(), TavrixPointcloudContext::MODE_MONITOR);
        press(cancel);
        QVERIFY(!dialog->isVisible());

        QVERIFY(other.requestSwitchToMonitorMode());
        QTRY_VERIFY_WITH_TIMEOUT(!sim.configLeaseHeld(), WAIT_MS);
        dialog->setVisible(true);
        QVERIFY2(!refusal->isVisible(), "the refusal of the attempt before is told");
        pressConfirm();
        QVERIFY(!refusal->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(context->configMode(), WAIT_MS);
        QVERIFY(!refusal->isVisible());
        QVERIFY(icon->isVisible());
        // The server as the case found it: nobody in configuration mode.
        context->switchToMonitorMode();
        QTRY_VERIFY_WITH_TIMEOUT(!sim.configLeaseHeld(), WAIT_MS);
        other.shutdown();
    }

    // Every message about a server names it, also across a switch from the
    // server list: what ends with the old server (its configuration mode)
    // and what its outage reports name the old one, and the new one's
    // monitor mode, messages and recording folder name the new one. The
    // list's request for monitor mode before a switch reports nothing for a
    // server that is not connected.
    void messagesNameTheirServerAcrossASwitch()
    {
        using korvanta::tavrix::sim::SimState;
        sim.update([](SimState& state) {
            korvanta::tavrix::sim::fillDemoState(state);
            state.spinUpDelay = std::chrono::milliseconds(0);
        });
        korvanta::tavrix::sim::SimServer siteB{"127.0.0.2", COMMAND_PORT};
        siteB.update([](SimState& state) { korvanta::tavrix::sim::fillDemoState(state); });
        korvanta::tavrix::sim::SimHttpSecurity siteBHttp;
        siteB.start();
        siteBHttp.start("127.0.0.2", HTTP_PORT);

        QQmlApplicationEngine engine;
        engine.loadData(SCENE, QUrl(QStringLiteral("qrc:/gui/qml/ServerScreensTestScene.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject* window = engine.rootObjects().first();
        QObject* bar = find(window, "bottomBar");
        auto* context = qobject_cast<TavrixPointcloudContext*>(find(window, "serverContext"));
        auto* servers = qobject_cast<ServerInfoModel*>(find(window, "serverInfoModel"));
        QObject* list = find(window, "selectServer");
        QVERIFY(bar && context && servers && list);
        servers->addServerInfo("siteA", "127.0.0.1", QString::number(COMMAND_PORT), false);
        servers->addServerInfo("siteB", "127.0.0.2", QString::number(COMMAND_PORT), false);
        const auto select = [&](const QString& name, const char* ip) {
            int row = 0;
            while (row < servers->rowCount() &&
                   servers->index(row).data(ServerInfoModel::NameRole).toString() != name)
                ++row;
            QMetaObject::invokeMethod(list, "selectByName", Q_ARG(QVariant, row),
                                      Q_ARG(QVariant, name), Q_ARG(QVariant, QString(ip)),
                                      Q_ARG(QVariant, QString::number(COMMAND_PORT)));
        };
        const auto monitoring = [&](const QString& name) {
            return QTest::qWaitFor(
                [&] {
                    return bar->property("serverText").toString() == name &&
                           context->isConnectedToCommands() &&
                           context->clientMode() == TavrixPointcloudContext::MODE_MONITOR;
                },
                WAIT_MS);
        };

        int from = StatusBarMessageModel::getInstance()->rowCount();
        select("siteA", "127.0.0.1");
        QVERIFY(monitoring("siteA"));
        QVERIFY2(statusShows("Switched to monitor mode [siteA]", from),
                 qPrintable(statusTitles(from).join(" / ")));
        context->switchToConfigMode();
        QTRY_VERIFY_WITH_TIMEOUT(context->configMode(), WAIT_MS);
        context->setRecordingParameters("records", 0);
        QVERIFY2(statusShows("Record Directory Set [siteA]", from),
                 qPrintable(statusTitles(from).join(" / ")));
        context->stopLive();
        QTRY_VERIFY_WITH_TIMEOUT(!context->isCapturing(), WAIT_MS);
        context->startLive();
        QVERIFY2(
            statusShows("[SERVER MESSAGE] Sensor lidar_1 (192.168.10.11) spun up [siteA]", from),
            qPrintable(statusTitles(from).join(" / ")));

        // From configuration mode to the other site, as a click on its name.
        from = StatusBarMessageModel::getInstance()->rowCount();
        select("siteB", "127.0.0.2");
        QVERIFY(monitoring("siteB"));
        QVERIFY2(statusShows("Switched to monitor mode [siteB]", from),
                 qPrintable(statusTitles(from).join(" / ")));
        QStringList seen = statusTitles(from);
        QCOMPARE(seen.count("Switched to monitor mode [siteA]"), 1);
        QVERIFY2(seen.indexOf("Switched to monitor mode [siteA]") <
                     seen.indexOf("Switched to monitor mode [siteB]"),
                 qPrintable(seen.join(" / ")));
        const StatusBarMessageModel* model = StatusBarMessageModel::getInstance();
        for (int row = from; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (index.data(StatusBarMessageModel::TitleRole).toString().endsWith("[siteB]"))
                QVERIFY2(!index.data(StatusBarMessageModel::MessageRole)
                              .toString()
                              .contains("connection to the server ended"),
                         "the end of the old server's configuration mode names the new one");
        }

        // The other site's command service goes away (its security endpoint
        // still answers, so the client ends without a connection); then the
        // operator goes back to the first site.
        from = StatusBarMessageModel::getInstance()->rowCount();
        siteB.stop();
        QVERIFY2(statusShows("The connection to command server siteB", from),
                 qPrintable(statusTitles(from).join(" / ")));
        QVERIFY2(statusShows("Failed to connect to command server siteB", from),
                 qPrintable(statusTitles(from).join(" / ")));
        const int afterOutage = StatusBarMessageModel::getInstance()->rowCount();
        select("siteA", "127.0.0.1");
        QVERIFY(monitoring("siteA"));
        QVERIFY2(statusShows("Switched to monitor mode [siteA]", afterOutage),
                 qPrintable(statusTitles(afterOutage).join(" / ")));
        QVERIFY2(!statusTitles(afterOutage).contains("Switched to monitor mode [siteB]"),
                 qPrintable(statusTitles(afterOutage).join(" / ")));

        // Its security endpoint gone too, the other site is chosen again.
        from = StatusBarMessageModel::getInstance()->rowCount();
        siteBHttp.stop();
        select("siteB", "127.0.0.2");
        QVERIFY2(statusShows("HTTP Server Security Error [siteB]", from),
                 qPrintable(statusTitles(from).join(" / ")));
    }
};

#define main tavrix_qtest_ServerScreensTest
QTEST_MAIN(ServerScreensTest)
#undef main
#include "ServerScreensTest.moc"
