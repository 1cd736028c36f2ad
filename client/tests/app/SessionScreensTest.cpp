// The main window through server switches, logins and outages: its real
// server context against simulated servers on loopback, read as the screens
// read it (the bottom bar's server text, the login popup, the camera
// windows).
#include "ClientTestEnvironment.h"
#include "MainWindowHarness.h"

#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "settings/TavrixVisualizerSettings.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using korvanta::tavrix::http_client::HttpClient;

namespace {

constexpr int SESSION_WAIT_MS = 30000;
const char* const ADMIN = "admin1";
const char* const ADMIN_PASSWORD = "Adm1n!pass";
const QString CAMERA = QStringLiteral("127.0.0.21");
const QString CAMERA_USER = QStringLiteral("operator");
const QString CAMERA_PASSWORD = QStringLiteral("pw");

} // namespace

class SessionScreensTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientTestEnvironment> client;
    korvanta::tavrix::sim::SimHttpSecurity http;
    korvanta::tavrix::sim::SimServer first{"127.0.0.1", 0};
    korvanta::tavrix::sim::SimServer second{"127.0.0.1", 0};

    static QString serverText(MainWindowHarness& main)
    {
        return main.item("bottomBar")->property("serverText").toString();
    }

    static QObject* loginPopup(MainWindowHarness& main) { return main.item("loginPopup"); }

    static bool loginShown(MainWindowHarness& main)
    {
        return loginPopup(main)->property("visible").toBool();
    }

    static int clientMode(MainWindowHarness& main)
    {
        return main.context->property("clientMode").toInt();
    }

    // The security endpoint answers as secured says; nobody is logged in.
    void startFresh(bool secured)
    {
        http.setSecured(secured);
        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);
    }

    // As the server list's "OK" does it.
    static void connectTo(MainWindowHarness& main, const korvanta::tavrix::sim::SimServer& server,
                          const QString& name)
    {
        QMetaObject::invokeMethod(
            main.context, "connectToCommandServer", Q_ARG(QString, "127.0.0.1"),
            Q_ARG(QString, QString::number(server.port())), Q_ARG(QString, name));
    }

    // As the add page's "OK" does it (the form takes no port: the test's
    // server is on its own one).
    static void addServer(MainWindowHarness& main, const korvanta::tavrix::sim::SimServer& server,
                          const QString& name)
    {
        const QString address = QStringLiteral("127.0.0.1");
        const QString port = QString::number(server.port());
        QObject* list = main.item("selectServer");
        list->setProperty("lastConnectedServerName", name);
        list->setProperty("userRemovedLastConnectedServer", false);
        QMetaObject::invokeMethod(main.context, "connectToCommandServer", Q_ARG(QString, address),
                                  Q_ARG(QString, port), Q_ARG(QString, name));
        QMetaObject::invokeMethod(main.item("statusPage"), "setConnecting",
                                  Q_ARG(QVariant, address), Q_ARG(QVariant, port),
                                  Q_ARG(QVariant, name));
    }

    static bool loginWanted(MainWindowHarness& main)
    {
        return main.context->property("loginWanted").toBool();
    }

    static bool listed(MainWindowHarness& main, const QString& name)
    {
        bool found = false;
        QMetaObject::invokeMethod(main.item("serverInfoModel"), "containsServerName",
                                  Q_RETURN_ARG(bool, found), Q_ARG(QString, name));
        return found;
    }

    // A secured server was added and its login popup closed (X): the client
    // waits for the login and asks the server now and then, seen in the
    // endpoint's count of questions.
    void addSecuredAndCloseLogin(MainWindowHarness& main, const QString& name)
    {
        addServer(main, first, name);
        QTRY_VERIFY_WITH_TIMEOUT(loginShown(main), SESSION_WAIT_MS);
        QMetaObject::invokeMethod(loginPopup(main), "closeButtonClicked");
        QVERIFY(!loginShown(main));
        QVERIFY(loginWanted(main));
        const int asked = http.questions();
        QTRY_VERIFY_WITH_TIMEOUT(http.questions() > asked, SESSION_WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        http.setAccounts({{ADMIN, "Admin", ADMIN_PASSWORD}});
        // The camera whose window the cases open is the first server's: a
        // camera list without it closes its window.
        const QJsonObject camera{{"ip", CAMERA},
                                 {"name", "ptz_gate"},
                                 {"camera_model", "Generic"},
                                 {"video_url", "rtsp://" + CAMERA + ":8554/gate"},
                                 {"user_name", CAMERA_USER},
                                 {"password", CAMERA_PASSWORD}};
        const QJsonObject list{{"reply", "OK"},
                               {"result", QJsonArray{QJsonObject{{"PTZCamera", camera}}}}};
        first.setJsonReply("getCameras", QJsonDocument(list).toJson().toStdString());
        try {
            first.start();
            second.start();
            http.start("127.0.0.1", 0);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        HttpClient::setSecurityPortForTests(http.port());
    }

    void cleanupTestCase()
    {
        http.stop();
        first.stop();
        second.stop();
    }

    // A camera's window is open when the site it belongs to goes from the
    // screens: the operator picks a secured server in the server list, or
    // logs out of the secured server. The window goes with the site, so
    // that nothing of it plays on over the login that follows.
    void theCameraWindowsGoWithTheSite_data()
    {
        QTest::addColumn<bool>("logout");
        QTest::newRow("server switch") << false;
        QTest::newRow("logout") << true;
    }

    void theCameraWindowsGoWithTheSite()
    {
        QFETCH(bool, logout);
        startFresh(logout);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        connectTo(main, first, "ptz");
        if (logout) {
            QTRY_VERIFY_WITH_TIMEOUT(loginShown(main), SESSION_WAIT_MS);
            HttpClient::instance()->logIn(ADMIN, ADMIN_PASSWORD);
        }
        QTRY_VERIFY_WITH_TIMEOUT(serverText(main) == QString("ptz") && !loginShown(main),
                                 SESSION_WAIT_MS);
        main.openCameraWindow("ptz_gate", CAMERA, CAMERA_USER, CAMERA_PASSWORD, QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(main.callForm("isCameraWindowOpen", {CAMERA}).toBool(),
                                 SESSION_WAIT_MS);
        // The server's list, asked for on joining it and by a window opened
        // before it came, keeps the window of a camera it holds.
        QTRY_VERIFY_WITH_TIMEOUT(main.context->property("cameraListReceived").toBool(),
                                 SESSION_WAIT_MS);
        QVERIFY(main.callForm("isCameraWindowOpen", {CAMERA}).toBool());

        if (logout) {
            HttpClient::instance()->logOut();
        } else {
            http.setSecured(true);
            QMetaObject::invokeMethod(main.context, "switchToMonitorMode");
            HttpClient::instance()->invalidateSecureState(false);
            QMetaObject::invokeMethod(main.context, "switchToServer", Q_ARG(QString, "127.0.0.1"),
                                      Q_ARG(QString, QString::number(second.port())),
                                      Q_ARG(QString, "secured"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(loginShown(main), SESSION_WAIT_MS);
        QVERIFY2(!main.callForm("isCameraWindowOpen", {CAMERA}).toBool(),
                 "the camera window of the site left stayed open over the login");
        QVERIFY(!main.cameraWindow(CAMERA));
    }

    // A camera's window opened before the server's camera list came, with
    // the list kept from an earlier session: that list knows the camera's
    // address but not its password (the settings file keeps none), and the
    // server may hold another. The window tries no address until the
    // server's list confirms it: here the list's requests fail (a busy
    // server; one on its way ends at the client's deadline) and the window
    // says so; it plays with the address and the credentials that the list
    // brings once another request brought it.
    void aKeptCameraListWaitsForTheServers()
    {
        startFresh(false);
        auto* settings = korvanta::TavrixVisualizerSettings::getInstance();
        const QString keptBefore = settings->getCameraData();
        const auto restore = qScopeGuard([&] {
            first.clearFaults();
            settings->setCameraData(keptBefore);
        });
        const QJsonObject keptCamera{{"ip", CAMERA},
                                     {"name", "ptz_gate"},
                                     {"camera_model", "Generic"},
                                     {"video_url", "rtsp://" + CAMERA + ":8554/gate"},
                                     {"user_name", CAMERA_USER}};
        settings->setCameraData(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"reply", "OK"},
                            {"result", QJsonArray{QJsonObject{{"PTZCamera", keptCamera}}}}})
                .toJson(QJsonDocument::Compact)));
        korvanta::tavrix::sim::SimFault fault;
        fault.code = grpc::StatusCode::UNAVAILABLE;
        fault.message = "camera store busy";
        first.setJsonFault("getCameras", fault);
        const auto listRequests = [&] {
            int count = 0;
            for (const auto& command : first.jsonCommands())
                count += command.id == "getCameras" ? 1 : 0;
            return count;
        };
        const int requestsBefore = listRequests();

        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        connectTo(main, first, "ptz");
        QTRY_VERIFY_WITH_TIMEOUT(
            serverText(main) == QString("ptz") && listRequests() > requestsBefore, SESSION_WAIT_MS);
        QVERIFY(!main.context->property("cameraListReceived").toBool());
        // As the camera's button opens it: with the kept list's user alone.
        main.openCameraWindow("ptz_gate", CAMERA, CAMERA_USER, QString(), QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(main.cameraWindow(CAMERA), SESSION_WAIT_MS);
        auto* area = main.cameraWindow(CAMERA)->property("videoArea").value<QObject*>();
        QVERIFY(area);
        auto* control = area->property("control").value<QObject*>();
        auto* output = area->property("videoOutput").value<QObject*>();
        QVERIFY(control && output);
        QSignalSpy starts(output, SIGNAL(videoUrlChanged(QString)));
        // The window asked for the list and worked the kept address out.
        QTRY_VERIFY_WITH_TIMEOUT(listRequests() > requestsBefore + 1 &&
                                     !control->property("videoUrl").toString().isEmpty(),
                                 SESSION_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(
            area->property("reasonShown").toString(),
            QStringLiteral("The camera list did not come from the server: camera store busy"),
            SESSION_WAIT_MS);
        QCOMPARE(area->property("suggestion").toString(), QString(" FAILED"));
        QVERIFY(area->property("overlayVisible").toBool());
        QVERIFY2(
            output->property("videoUrl").toString().isEmpty(),
            qPrintable("the kept address was tried: " + output->property("videoUrl").toString()));
        QVERIFY(!main.context->property("cameraListReceived").toBool());

        // Another request brings the server's list, as a start of live does.
        first.clearFaults();
        QMetaObject::invokeMethod(main.context, "getPTZCameraList");
        QTRY_VERIFY_WITH_TIMEOUT(main.context->property("cameraListReceived").toBool(),
                                 SESSION_WAIT_MS);
        const QString confirmed =
            "rtsp://" + CAMERA_USER + ":" + CAMERA_PASSWORD + "@" + CAMERA + ":8554/gate";
        QTRY_COMPARE_WITH_TIMEOUT(output->property("videoUrl").toString(), confirmed,
                                  SESSION_WAIT_MS);
        QVERIFY(!starts.isEmpty());
        for (const QList<QVariant>& start : qAsConst(starts))
            QCOMPARE(start.at(0).toString(), confirmed);
        QVERIFY(main.callForm("isCameraWindowOpen", {CAMERA}).toBool());
    }

    // A secured server asks for a login, and goes away and comes back
    // without security while the login popup waits, or after the operator
    // closed it: the popup goes and the client connects, as after any
    // outage.
    void aSecuredServerBackUnsecuredIsConnected_data()
    {
        QTest::addColumn<bool>("popupClosed");
        QTest::newRow("login popup open") << false;
        QTest::newRow("login popup closed") << true;
    }

    void aSecuredServerBackUnsecuredIsConnected()
    {
        QFETCH(bool, popupClosed);
        startFresh(true);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        connectTo(main, first, "site");
        QTRY_VERIFY_WITH_TIMEOUT(loginShown(main), SESSION_WAIT_MS);
        if (popupClosed) {
            QMetaObject::invokeMethod(loginPopup(main), "closeButtonClicked");
            QVERIFY(!loginShown(main));
        }
        QCOMPARE(serverText(main), QString("No Server Selected"));

        http.stop();
        first.stop();
        http.setSecured(false);
        first.start();
        http.start("127.0.0.1", 0);
        const auto state = [&] {
            return QStringLiteral("%1, login popup %2, client mode %3")
                .arg(serverText(main), loginShown(main) ? "shown" : "hidden")
                .arg(clientMode(main));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(serverText(main) == QString("site") && !loginShown(main) &&
                                      clientMode(main) == 1,
                                  qPrintable(state()), SESSION_WAIT_MS);
    }

    // The operator gives up a secured server that waits for a login: the
    // idle client asks it nothing more.
    void aServerGivenUpWhileWaitingForLoginIsAskedNothing_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("CANCEL on the status page") << false;
        QTest::newRow("deleted from the server list") << true;
    }

    void aServerGivenUpWhileWaitingForLoginIsAskedNothing()
    {
        QFETCH(bool, deleted);
        startFresh(true);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // The stored server list without it, also when a check below fails.
        const auto forget = qScopeGuard([&main] {
            QMetaObject::invokeMethod(main.item("serverInfoModel"), "removeServer",
                                      Q_ARG(QString, QStringLiteral("siteT")));
        });
        addSecuredAndCloseLogin(main, "siteT");
        if (QTest::currentTestFailed())
            return;
        if (deleted) {
            QMetaObject::invokeMethod(main.item("selectServer"), "removeRow", Q_ARG(QVariant, 0),
                                      Q_ARG(QVariant, QStringLiteral("siteT")));
        } else {
            QMetaObject::invokeMethod(main.item("statusPage"), "cancel");
        }
        QVERIFY2(!loginWanted(main), "the client still waits for a login to the server given up");
        // Several of the wait's periods pass: no question reaches the server.
        const int asked = http.questions();
        QTest::qWait(3 * TavrixPointcloudContext::LOGIN_WAIT_QUESTION_MS);
        QCOMPARE(http.questions(), asked);
        QCOMPARE(serverText(main), QString("No Server Selected"));
    }

    // A secured server whose login popup was closed and whose attempt was
    // cancelled stays in the server list, and asks for the login again when
    // it is chosen again.
    void aCancelledSecuredServerStaysAndAsksForLoginAgain()
    {
        startFresh(true);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // The stored server list without it, also when a check below fails.
        const auto forget = qScopeGuard([&main] {
            QMetaObject::invokeMethod(main.item("serverInfoModel"), "removeServer",
                                      Q_ARG(QString, QStringLiteral("siteS")));
        });
        addSecuredAndCloseLogin(main, "siteS");
        if (QTest::currentTestFailed())
            return;
        QMetaObject::invokeMethod(main.item("statusPage"), "cancel");
        QVERIFY2(listed(main, "siteS"), "the cancelled secured server left the server list");

        addServer(main, first, "siteS");
        QTRY_VERIFY2_WITH_TIMEOUT(loginShown(main), "no login popup for the server chosen again",
                                  SESSION_WAIT_MS);
        QVERIFY(loginWanted(main));
    }

    // A server added without a port (the add page passes "undefined") is
    // reached on the default port; the colour lists kept in the settings
    // file stay keyed by real endpoints, and a server's stored list is not
    // wiped by the empty list of a connection that never came up.
    void colourListsStayKeyedByRealEndpoints()
    {
        startFresh(false);
        auto* settings = korvanta::TavrixVisualizerSettings::getInstance();
        const QString stored = QStringLiteral(
            "[{\"IP\":\"10.1.1.1\",\"color\":\"#ff0000\",\"enabled\":true,\"name\":\"lidar\"}]");
        const QString defaultKey = QStringLiteral("127.0.0.1:17177");
        settings->setSensorColorInfo(defaultKey, stored);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        connectTo(main, first, "ptz");
        QTRY_COMPARE_WITH_TIMEOUT(serverText(main), QString("ptz"), SESSION_WAIT_MS);

        QMetaObject::invokeMethod(main.context, "connectToCommandServer",
                                  Q_ARG(QString, "127.0.0.1"), Q_ARG(QString, "undefined"),
                                  Q_ARG(QString, "noport"));
        QTRY_COMPARE_WITH_TIMEOUT(serverText(main), QString("No Server Selected"), SESSION_WAIT_MS);
        QMetaObject::invokeMethod(main.context, "disconnectFromCommandServer", Q_ARG(bool, true));
        QCOMPARE(settings->getSensorColorInfo(QStringLiteral("127.0.0.1:undefined")),
                 QString("{[]}"));
        QCOMPARE(settings->getSensorColorInfo(defaultKey), stored);
    }
};

int tavrix_qtest_SessionScreensTest(int argc, char* argv[])
{
    // Software rendering: the window needs no OpenGL on the test machine.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SessionScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SessionScreensTest.moc"
