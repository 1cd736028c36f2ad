// End-to-end test of a server that comes back secured: the simulated server
// plays its "view" site on the ports an address alone reaches (commands on
// 17177, HTTP on 8080), first plain; tavrix_ui -multi knows it as the last
// server and shows its clouds. The server is stopped and started again
// secured with an accounts file and a stream key of the test's own: the
// client asks for a login by itself, sends no configuration-mode request
// before it (the popup closed, CONFIRM pressed), opens the popup again from
// the server list and shows the clouds after the login. Logged in and in
// configuration mode, the server restarts once more with another key: the
// configuration mode ends with it, the client asks again, and the clouds
// return after the login, decrypted with the new key.

#include <QImage>
#include <QtTest>

#include "LoginPopup.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace secured_restart_e2e_test {
namespace {

using e2e::waitFor;
using namespace e2e::view;

const char* const TOKEN = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const char* const OTHER_TOKEN = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
const char* const ADMIN = "admin1";
const char* const ADMIN_PASSWORD = "adminpass1";

} // namespace

class SecuredRestartE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    SecuredRestartE2eTest() : SimSession("e2e_secured_restart") {}

private:
    QStringList securedArguments(const char* token) const
    {
        return {"--scenario", "view", "--secured", "--token", token, "--accounts", accountsPath};
    }

private Q_SLOTS:
    void initTestCase()
    {
        writeAccounts(QStringLiteral("%1 Admin %2\n").arg(ADMIN, ADMIN_PASSWORD));
        startWithSplitClouds({"--scenario", "view"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("plain", &viewCloudsShown), "the plain server's clouds never showed");
    }

    void cleanupTestCase() { stop(); }

    // (a) The plain server comes back secured: the popup asks by itself; with
    // it closed, CONFIRM asks the server nothing; the server list opens it
    // again, and the login brings the clouds.
    void plainServerComesBackSecured()
    {
        stopServer();
        startServerAgain(securedArguments(TOKEN));
        QVERIFY2(waitForGrab("login_asked",
                             [](const QImage& image) {
                                 return loginPopupShown(image) && !viewCloudsShown(image);
                             }),
                 "no login popup after the server came back secured");

        QVERIFY(click(loginClose(grab())));
        QVERIFY2(waitForGrab("popup_closed",
                             [](const QImage& image) { return !loginPopupShown(image); }),
                 "the popup's close button did not close it");
        QVERIFY2(togglePanel(*this, true), "the settings panel did not open");
        for (int i = 0; i < 3; ++i) {
            QVERIFY(click(CONFIRM));
        }
        QVERIFY(waitForGrab("confirm_pressed",
                            [](const QImage& image) { return !exitButtonShown(image); }));
        QVERIFY2(togglePanel(*this, false), "the settings panel did not close");

        // The server pop-up opens on the status page of the connection
        // attempt; CANCEL leads on to the list, whose only row is the server.
        // Each page is clicked once it shows and stands still: a click that
        // comes before the page closes the pop-up instead.
        const QRect popupBody(0, 430, 350, BAR_TOP - 440);
        QVERIFY(click(SERVER_AREA));
        QVERIFY2(waitForGrab("server_popup",
                             [](const QImage& image) {
                                 return !e2e::sameColour(image.pixel(4, BAR_TOP - 10),
                                                         qRgb(0, 0, 0), 20);
                             }) &&
                     standsStill("the server pop-up", popupBody),
                 "the server pop-up did not open");
        QVERIFY(click(STATUS_CANCEL));
        const QRect rowName(56, 282, 120, 16);
        QVERIFY2(waitForGrab(
                     "server_list",
                     [&](const QImage& image) { return count(image, rowName, &whitish) >= 15; }) &&
                     standsStill("the server list", popupBody),
                 "the server list did not show the server's row");
        QVERIFY(click(QPoint(90, 290)));
        QVERIFY2(waitForGrab("login_again", &loginPopupShown),
                 "the server list did not bring the login popup back");

        const QString failure = signIn(*this, "login", ADMIN, ADMIN_PASSWORD);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(waitForGrab("logged_in",
                             [](const QImage& image) {
                                 return !loginPopupShown(image) && viewCloudsShown(image);
                             }),
                 "no clouds after the login");
        drainServer();
        QVERIFY2(serverOutput.contains("http GetToken"), serverOutput.constData());
        QVERIFY2(!serverOutput.contains("request SwitchToConfigMode"),
                 "configuration mode was asked for before the login");
    }

    // (c) Logged in and in configuration mode, the secured server restarts
    // with another key: the configuration mode goes with it and does not
    // show again until the server grants one; the client asks for a login
    // again, and the clouds return with the new key.
    void securedServerRestartsWhileLoggedIn()
    {
        const QString failure = confirmUntilAsked(*this, "confirm");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(waitForGrab("configuration_mode", &exitButtonShown),
                 "configuration mode did not start");
        stopServer();
        QVERIFY2(waitForGrab("configuration_ended",
                             [](const QImage& image) { return !exitButtonShown(image); }),
                 "the configuration mode stayed with the server gone");
        QVERIFY2(
            clientOutput.contains("Switched to monitor mode: the connection to the server ended"),
            "the client did not leave configuration mode with the connection");
        startServerAgain(securedArguments(OTHER_TOKEN));
        QVERIFY2(waitForGrab("asked_again",
                             [](const QImage& image) {
                                 return loginPopupShown(image) && !exitButtonShown(image);
                             }),
                 "no login was asked for, or a configuration mode showed");
        const QString signedIn = signIn(*this, "login_after_restart", ADMIN, ADMIN_PASSWORD);
        QVERIFY2(signedIn.isEmpty(), qPrintable(signedIn));
        QVERIFY2(waitForGrab("logged_in_again",
                             [](const QImage& image) {
                                 return !loginPopupShown(image) && !exitButtonShown(image);
                             }),
                 "the popup stayed, or a configuration mode showed");
        QVERIFY2(togglePanel(*this, false), "the settings panel did not close");
        QVERIFY2(waitForGrab("clouds_again",
                             [](const QImage& image) {
                                 return viewCloudsShown(image) && !exitButtonShown(image);
                             }),
                 "no clouds with the server's new key");
        drainServer();
        QVERIFY2(!serverOutput.contains("request SwitchToConfigMode"),
                 "configuration mode was asked of the restarted server");
    }
};

} // namespace secured_restart_e2e_test

#define main tavrix_qtest_SecuredRestartE2eTest
QTEST_MAIN(secured_restart_e2e_test::SecuredRestartE2eTest)
#undef main
#include "SecuredRestartE2eTest.moc"
