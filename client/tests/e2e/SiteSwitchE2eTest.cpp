// End-to-end test of an operator who goes from one server to another: the
// simulated server plays its "view" site (see sim_server/SimViewSite.h) and,
// as a second server, its default site with its two lidars (see
// sim_server/SimDemoSite.h) and circling tracked objects. tavrix_ui -multi
// starts with both servers in its list, the "view" one as the last one, and
// connects to it by itself; the test switches to the other server through the
// server area of the bottom bar and looks at the window: nothing of the first
// site stays, each lidar stands at its own place with its own cloud and its
// health, the tracked objects are drawn in their classes' colours, and once
// that server is gone no health is shown any more.

#include <sim_server/SimDemoSite.h>
#include <sim_server/SimViewSite.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace site_switch_e2e_test {
namespace {

using e2e::freePort;
using e2e::keepForInspection;
using e2e::waitFor;
using e2e::XDisplay;
using namespace e2e::view;

namespace demo = korvanta::tavrix::sim::demo_site;

// The client asks every server on this port whether it is secured.
constexpr quint16 HTTP_PORT = 8080;
// The client keeps one server per address: the second server listens on
// another loopback address, with its own security endpoint on 8080.
const char* const DEMO_ADDRESS = "127.0.0.2";

constexpr int START_TIMEOUT_MS = 120000;
constexpr int STEP_TIMEOUT_MS = 30000;

// The server area fills the left 350 pixels of the bottom bar; its pop-up
// lists the known servers above it, 40 pixels a row, the connected one
// marked by a bar of this colour along its left edge.
constexpr int SERVER_AREA_CENTRE = 175;
constexpr int SERVER_ROW_HEIGHT = 40;
inline const Hue SELECTED_ROW = hueOf("#4ed0c0", 8);
// OK of the pop-up's status page, a button in Theme.lightBackgroundColor.
const QPoint STATUS_OK(SERVER_AREA_CENTRE, 601);
const QRgb STATUS_BUTTON = qRgb(0x22, 0x40, 0x51);

// The pop-up shows its status page: most of its OK button (the word "OK"
// aside) is drawn.
bool statusPageShown(const QImage& image)
{
    const QRect button(STATUS_OK.x() - 60, STATUS_OK.y() - 14, 120, 28);
    return count(image, button, [](QRgb pixel) {
               return e2e::sameColour(pixel, STATUS_BUTTON, 3);
           }) >= button.width() * button.height() * 8 / 10;
}

// Pixels of a hue in the ring of a default-site lidar's cloud, clear of its
// sensor button.
int demoCloudPixels(const QImage& image, const demo::Lidar& lidar, const Hue& hue)
{
    return ringPixels(image, lidar.x, lidar.y, demo::CLOUD_MIN_RANGE, demo::CLOUD_MAX_RANGE, hue);
}

// 1 or 2 for the first or second palette colour, 0 when neither clearly.
int demoCloudColour(const QImage& image, const demo::Lidar& lidar, int* pixels)
{
    const int first = demoCloudPixels(image, lidar, FIRST_LIDAR);
    const int second = demoCloudPixels(image, lidar, SECOND_LIDAR);
    *pixels = first + second;
    if (first >= 500 && second * 20 < first) {
        return 1;
    }
    return second >= 500 && first * 20 < second ? 2 : 0;
}

// The vertical centre of the server list's row that is not the connected
// one, or -1: the rows next to the marked one that show a name.
int otherServerRow(const QImage& image)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < BAR_TOP; ++y) {
        if (hasHue(image.pixel(4, y), SELECTED_ROW)) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0 || bottom - top < SERVER_ROW_HEIGHT / 2) {
        return -1;
    }
    for (const int centre : {bottom + SERVER_ROW_HEIGHT / 2, top - SERVER_ROW_HEIGHT / 2}) {
        // A row of the list (not the pop-up's header) that shows a name.
        const QRect name(56, centre - 8, 120, 16);
        if (e2e::sameColour(image.pixel(300, centre), BAR, 3) &&
            count(image, name, &whitish) >= 15) {
            return centre;
        }
    }
    return -1;
}

} // namespace

class SiteSwitchE2eTest : public QObject
{
    Q_OBJECT

private:
    XDisplay x;
    QTemporaryDir downloads;
    std::unique_ptr<QProcess> viewServer;
    std::unique_ptr<QProcess> demoServer;
    std::unique_ptr<QProcess> client;
    Window window = 0;

    QImage grab() { return e2e::grabClient(x, window, client.get()); }

    bool waitForGrab(const QString& step, int timeoutMs,
                     const std::function<bool(const QImage&)>& check)
    {
        return e2e::waitForGrab([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                                timeoutMs, 100, check,
                                QStringLiteral("e2e_switch_%1.png").arg(step));
    }

    bool click(QPoint point)
    {
        const bool done = x.click(window, point);
        x.moveTo(window, QPoint(WINDOW_WIDTH / 2, 30));
        return done;
    }

    // Starts the simulated server with the site; empty when it runs,
    // otherwise what went wrong.
    QString startServer(QProcess& server, const QStringList& arguments)
    {
        e2e::startSimServer(server, arguments);
        if (!server.waitForStarted(STEP_TIMEOUT_MS)) {
            return QStringLiteral("the simulated server did not start");
        }
        QByteArray output;
        return e2e::waitForOutput(server, output, "command server ", START_TIMEOUT_MS)
                   ? QString()
                   : QString::fromLocal8Bit(server.readAllStandardError());
    }

    // Both servers in the list, the "view" one connected last; the clouds
    // shown split by lidar.
    void writeUserSettings(quint16 viewPort, quint16 demoPort)
    {
        QSettings settings(downloads.filePath("tavrix_client_settings.ini"), QSettings::IniFormat);
        settings.setValue("SERVERINFO/demo/ServerIP", DEMO_ADDRESS);
        settings.setValue("SERVERINFO/demo/ServerPort", QString::number(demoPort));
        settings.setValue("SERVERINFO/view/ServerIP", "127.0.0.1");
        settings.setValue("SERVERINFO/view/ServerPort", QString::number(viewPort));
        settings.setValue("ServerConnectedOrder", QStringList{"demo", "view"});
        settings.setValue("VisualizerSettings/pointCloudButtonStatus", "CLOUD_SPLIT");
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    // The healthy button's green around a lidar of the default site.
    static int healthGreen(const QImage& image, const demo::Lidar& lidar)
    {
        return count(image, around(lidar.x, lidar.y, 14), HEALTH_GREEN);
    }

    // The first server's zone and its camera's field of view outlined, from
    // the client's start; empty, or what the last grab showed.
    QString firstSiteOnScreen()
    {
        double zone = 0;
        double fieldOfView = 0;
        const bool shown = waitForGrab("first_site", START_TIMEOUT_MS, [&](const QImage& image) {
            zone = zoneCoverage(image);
            fieldOfView = fieldOfViewCoverage(image);
            return zone >= 0.9 && fieldOfView >= 0.8;
        });
        return shown
                   ? QString()
                   : QStringLiteral("zone outline %1, field of view %2").arg(zone).arg(fieldOfView);
    }

private Q_SLOTS:
    void initTestCase()
    {
        e2e::prepareSimTest(x, downloads, {HTTP_PORT});
        if (QTest::currentTestFailed()) {
            return;
        }
        const quint16 viewPort = freePort();
        const quint16 demoPort = freePort();
        QVERIFY(viewPort != 0 && demoPort != 0);

        viewServer = std::make_unique<ChildProcess>();
        QString failure =
            startServer(*viewServer, {"--command-port", QString::number(viewPort), "--http-port",
                                      QString::number(HTTP_PORT), "--scenario", "view"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        demoServer = std::make_unique<ChildProcess>();
        failure = startServer(*demoServer, {"--address", DEMO_ADDRESS, "--command-port",
                                            QString::number(demoPort), "--http-port",
                                            QString::number(HTTP_PORT)});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        writeUserSettings(viewPort, demoPort);
        if (QTest::currentTestFailed()) {
            return;
        }

        client = std::make_unique<ChildProcess>();
        failure = e2e::startClient(*client, x, downloads.path() + QLatin1Char('/'), window,
                                   START_TIMEOUT_MS);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        QString clientEnd;
        if (client && client->state() != QProcess::NotRunning) {
            clientEnd = e2e::stopClient(*client, x, window, STEP_TIMEOUT_MS);
        }
        for (QProcess* process : {demoServer.get(), viewServer.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(STEP_TIMEOUT_MS);
            }
        }
        QVERIFY2(clientEnd.isEmpty(), qPrintable(clientEnd));
    }

    // The first server's site: its zone and its camera's field of view.
    void firstSiteIsShown()
    {
        const QString failure = firstSiteOnScreen();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Server area -> the other server's row: the default site replaces the
    // first one entirely. Each lidar's button stands at its own place, green,
    // with its own cloud around it; the first site's zone and field of view
    // are gone; the tracked persons are drawn in the person colour.
    void switchingShowsOnlyTheSecondSite()
    {
        // From the first site on screen, as the case before leaves it: run
        // alone, a click on the bar of a client still starting was lost.
        const QString failure = firstSiteOnScreen();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The pop-up opens on the status page of the connection made by
        // itself (the one at start); its OK leads on to the list. A busy
        // client may take seconds to open it and to take the click: each
        // step waits for the page it leads to.
        QVERIFY(click(QPoint(SERVER_AREA_CENTRE, BAR_TOP + 30)));
        int row = -1;
        const auto listShown = [&](const QImage& image) {
            row = otherServerRow(image);
            return row > 0;
        };
        bool onStatusPage = false;
        QVERIFY2(waitForGrab("server_popup", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 onStatusPage = statusPageShown(image);
                                 return onStatusPage || listShown(image);
                             }),
                 "the server pop-up did not open");
        if (onStatusPage) {
            QVERIFY(click(STATUS_OK));
        }
        QVERIFY2(waitForGrab("server_list", STEP_TIMEOUT_MS, listShown),
                 "the server list shows no second server");
        QVERIFY(click(QPoint(90, row)));

        const demo::Lidar first = demo::lidar(0, demo::DEFAULT_LIDAR_COUNT);
        const demo::Lidar second = demo::lidar(1, demo::DEFAULT_LIDAR_COUNT);
        QString state;
        const bool shown = waitForGrab("second_site", START_TIMEOUT_MS, [&](const QImage& image) {
            int firstPixels = 0;
            int secondPixels = 0;
            const int firstColour = demoCloudColour(image, first, &firstPixels);
            const int secondColour = demoCloudColour(image, second, &secondPixels);
            const int persons = count(image, VIEW.area, PERSON);
            const double zone = zoneCoverage(image);
            const double fieldOfView = fieldOfViewCoverage(image);
            state = QStringLiteral("lidar buttons %1 and %2 green px, clouds %3 (%4 px) and %5 "
                                   "(%6 px), person px %7, old zone %8, old field of view %9")
                        .arg(healthGreen(image, first))
                        .arg(healthGreen(image, second))
                        .arg(firstColour)
                        .arg(firstPixels)
                        .arg(secondColour)
                        .arg(secondPixels)
                        .arg(persons)
                        .arg(zone)
                        .arg(fieldOfView);
            return healthGreen(image, first) >= 40 && healthGreen(image, second) >= 40 &&
                   firstColour != 0 && secondColour != 0 && firstColour != secondColour &&
                   persons >= 100 && zone < 0.3 && fieldOfView < 0.3;
        });
        QVERIFY2(shown, qPrintable(state));
    }

    // The server goes: no button claims a health any more.
    void lostServerClaimsNoHealth()
    {
        const QString killed = e2e::killProgram(*demoServer);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const demo::Lidar first = demo::lidar(0, demo::DEFAULT_LIDAR_COUNT);
        const demo::Lidar second = demo::lidar(1, demo::DEFAULT_LIDAR_COUNT);
        int firstGreen = 0;
        int secondGreen = 0;
        QVERIFY2(waitForGrab("lost_server", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 firstGreen = healthGreen(image, first);
                                 secondGreen = healthGreen(image, second);
                                 return firstGreen < 10 && secondGreen < 10;
                             }),
                 qPrintable(QStringLiteral("green pixels at the lidars: %1 and %2")
                                .arg(firstGreen)
                                .arg(secondGreen)));
        QVERIFY(client->state() == QProcess::Running);
    }
};

} // namespace site_switch_e2e_test

#define main tavrix_qtest_SiteSwitchE2eTest
QTEST_GUILESS_MAIN(site_switch_e2e_test::SiteSwitchE2eTest)
#undef main
#include "SiteSwitchE2eTest.moc"
