// The bottom bar's server screens with the real server context, server list
// and HTTP client against the simulated server on loopback, on the ports an
// operator's address alone reaches: commands on 17177, the security endpoint
// on 8080 (CTest runs it in a network namespace of its own).
#include "ClientTestEnvironment.h"
#include "ContextTestStream.h"

#include "server_config/ServerInfoModel.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"

#include <sim_stream/SimStreamBinding.h>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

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
};

#define main tavrix_qtest_ServerScreensTest
QTEST_MAIN(ServerScreensTest)
#undef main
#include "ServerScreensTest.moc"
