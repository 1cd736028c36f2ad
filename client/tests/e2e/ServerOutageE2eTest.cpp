// End-to-end test of configuration-mode switches and server outages: the
// simulated server plays its "view" site on the ports an address alone
// reaches (commands on 17177, HTTP on 8080) and grants configuration mode
// only two seconds after each request; tavrix_ui -multi knows it as
// the last server. CONFIRM pressed twice while the grant waits asks once
// and ends in configuration mode; EXIT CONFIGURATION pressed as the server
// goes away ends in monitor mode, and the server's return brings the clouds
// and a configuration mode it grants again. A client started while its
// server is down keeps asking and shows the clouds within seconds of the
// server's start.

#include <QElapsedTimer>
#include <QImage>
#include <QtTest>

#include "LoginPopup.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace server_outage_e2e_test {
namespace {

using e2e::waitFor;
using namespace e2e::view;

const QStringList SITE{"--scenario", "view", "--config-delay-ms", "2000"};
// EXIT CONFIGURATION in the bottom bar.
const QPoint EXIT_CONFIGURATION(1250, BAR_TOP + 22);
// The client's command connection is back this soon after its server has
// started (it asks at least once a second). The clouds then take what drawing
// takes on a busy machine, which is no measure of the reconnect.
constexpr int CONNECTED_AFTER_START_MS = 10000;

} // namespace

class ServerOutageE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    ServerOutageE2eTest() : SimSession("e2e_server_outage") {}

private:
    int clientSaid(const QByteArray& text)
    {
        grab();
        return clientOutput.count(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        startWithSplitClouds(SITE);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("clouds", &viewCloudsShown), "the server's clouds never showed");
    }

    void cleanupTestCase() { stop(); }

    // CONFIRM twice while the server takes its time: one request, no
    // refusal, configuration mode.
    void doubleConfirmAsksOnce()
    {
        QVERIFY2(togglePanel(*this, true), "the settings panel did not open");
        // CONFIRM until the server hears the request, then once more while
        // the grant waits.
        const QString asked = confirmUntilAsked(*this, "confirm");
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
        QVERIFY(click(CONFIRM));
        QVERIFY2(waitForGrab("double_confirm", &exitButtonShown),
                 "configuration mode did not start");
        QVERIFY(waitFor(STEP_TIMEOUT_MS, [&] {
            return clientSaid("Switched to config mode: Switched to config mode") > 0;
        }));
        drainServer();
        QCOMPARE(serverOutput.count("request SwitchToConfigMode"), 1);
        QVERIFY2(clientSaid("Cannot switch to config mode") == 0,
                 "the second CONFIRM was told as a refused switch");
    }

    // EXIT CONFIGURATION as the server goes: monitor mode on the screen; the
    // server's return brings the clouds, and configuration mode is granted
    // again by the new server.
    void exitAsTheServerGoes()
    {
        // In configuration mode, as the case before leaves the client; run
        // alone, the case asks for it itself.
        if (!exitButtonShown(grab())) {
            const QString asked = confirmUntilAsked(*this, "confirm_first");
            QVERIFY2(asked.isEmpty(), qPrintable(asked));
            QVERIFY2(waitForGrab("configuration", &exitButtonShown),
                     "configuration mode did not start");
        }
        const int left = clientSaid("Switched to monitor mode");
        stopServer();
        QVERIFY(click(EXIT_CONFIGURATION));
        QVERIFY2(waitForGrab("exit_during_outage",
                             [&](const QImage& image) {
                                 return !exitButtonShown(image) &&
                                        clientSaid("Switched to monitor mode") > left;
                             }),
                 "EXIT CONFIGURATION stayed, or the client heard no answer");
        // The clouds are looked for in the whole view.
        QVERIFY2(togglePanel(*this, false), "the settings panel did not close");
        const int initial = clientSaid("Initial monitor mode started");
        startServerAgain(SITE);
        QVERIFY2(waitForGrab("back",
                             [&](const QImage& image) {
                                 return viewCloudsShown(image) &&
                                        clientSaid("Initial monitor mode started") > initial;
                             }),
                 "no clouds after the server's return");
        const int refused = clientSaid("Cannot switch to config mode");
        QVERIFY2(togglePanel(*this, true), "the settings panel did not open");
        const QString asked = confirmUntilAsked(*this, "confirm_again");
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
        QVERIFY2(waitForGrab("granted_again", &exitButtonShown),
                 "the returned server's configuration mode did not show");
        QCOMPARE(clientSaid("Cannot switch to config mode"), refused);
        QVERIFY(click(EXIT_CONFIGURATION));
        QVERIFY(waitForGrab("monitor_again",
                            [](const QImage& image) { return !exitButtonShown(image); }));
    }

    // (b) The client first, its server some seconds later: the client keeps
    // asking, tells it once, and shows the clouds soon after the start.
    void clientBeforeItsServer()
    {
        const QString killed = e2e::killProgram(*client);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        stopServer();
        clientOutput.clear();
        startClientWindow();
        QVERIFY2(waitFor(START_TIMEOUT_MS,
                         [&] { return clientSaid("Asking again until the server answers") > 0; }),
                 "the client did not say it keeps asking");
        // Some more questions go unanswered before the server starts.
        QVERIFY(
            waitFor(START_TIMEOUT_MS, [&] { return clientSaid("HTTP command GetSecured") > 3; }));
        startServerAgain(SITE);
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(serverSaid("request GetZones", CONNECTED_AFTER_START_MS),
                 "no command connection within 10 s of the server's start");
        qInfo("command connection %lld ms after the server's start", sinceStart.elapsed());
        QVERIFY2(e2e::waitForGrab([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                                  STEP_TIMEOUT_MS, 200, &viewCloudsShown,
                                  "e2e_server_outage_late_server.png"),
                 "no clouds after the server's start");
        qInfo("clouds %lld ms after the server's start", sinceStart.elapsed());
        QCOMPARE(clientSaid("Asking again until the server answers"), 1);
    }
};

} // namespace server_outage_e2e_test

#define main tavrix_qtest_ServerOutageE2eTest
QTEST_MAIN(server_outage_e2e_test::ServerOutageE2eTest)
#undef main
#include "ServerOutageE2eTest.moc"
