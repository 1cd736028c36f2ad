// End-to-end test of the 3-D view as a returning operator sees it: the
// simulated server plays its "view" site (two lidars, a PTZ camera with a
// sector field of view, an inclusion zone, a person and a car; see
// sim_server/SimViewSite.h) with its data stream, tavrix_ui -multi starts
// with a user data folder whose server list names that server as the last
// one and connects to it by itself, and the test looks at the window through
// the window system: the clouds, boxes, labels and outlines where the site
// puts them, the sensor buttons, the sensor-health and world-axis buttons of
// the control bar, a stalled stream, and the client's end. Colours in 3-D
// are shaded, so they are told apart by hue.

#include <sim_server/SimViewSite.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace scene_view_e2e_test {
namespace {

using e2e::freePort;
using e2e::keepForInspection;
using e2e::sameColour;
using e2e::waitFor;
using e2e::XDisplay;
using namespace e2e::view;

// The client asks every server on this port whether it is secured.
constexpr quint16 HTTP_PORT = 8080;

constexpr int START_TIMEOUT_MS = 120000;
constexpr int STEP_TIMEOUT_MS = 20000;
// The stream's stall: the view clears half a second after the last results.
// The cleared view is only to be seen while the stall lasts, so it lasts as
// long as a step may take: two busy cores once needed more than 3 s to draw
// and grab it.
constexpr int PAUSE_MS = STEP_TIMEOUT_MS;

} // namespace

class SceneViewE2eTest : public QObject
{
    Q_OBJECT

private:
    XDisplay x;
    QTemporaryDir downloads;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> client;
    QByteArray serverOutput;
    Window window = 0;
    // The grab of the first full view and which palette colour each lidar got.
    QImage site;
    int westColour = 0;
    bool zoneShown = false;

    QImage grab() { return e2e::grabClient(x, window, client.get()); }

    bool waitForGrab(const QString& step, int timeoutMs,
                     const std::function<bool(const QImage&)>& check, QImage* seen = nullptr)
    {
        return e2e::waitForGrab([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                                timeoutMs, 100, check, QStringLiteral("e2e_view_%1.png").arg(step),
                                seen);
    }

    // Each lidar's cloud around the lidar in a palette colour of its own and
    // the boxes of both objects: the site as the first case sees it once
    // connected, and as the case before leaves it to the others. A case run
    // alone waits for it here, from the client's start. What the last grab
    // showed goes to state.
    bool siteOnScreen(QString& state)
    {
        const site::Sensor& west = site::SENSORS[0];
        const site::Sensor& east = site::SENSORS[1];
        return waitForGrab(
            "site", START_TIMEOUT_MS,
            [&](const QImage& image) {
                int westPixels = 0;
                int eastPixels = 0;
                const int westHue = cloudColour(image, west, &westPixels);
                const int eastHue = cloudColour(image, east, &eastPixels);
                const QRect person = boxOf(image, site::OBJECTS[0], PERSON);
                const QRect car = boxOf(image, site::OBJECTS[1], CAR);
                state = QStringLiteral("clouds %1 (%2 px) and %3 (%4 px), person %5 px, car %6 px")
                            .arg(westHue)
                            .arg(westPixels)
                            .arg(eastHue)
                            .arg(eastPixels)
                            .arg(person.width())
                            .arg(car.width());
                if (westHue == 0 || eastHue == 0 || westHue == eastHue) {
                    return false;
                }
                westColour = westHue;
                return person.width() >= VIEW.pixels(0.6) && car.width() >= VIEW.pixels(3.5);
            },
            &site);
    }

    bool click(QPoint point)
    {
        const bool done = x.click(window, point);
        // Off the view and the bars' buttons, so no hover state stays.
        x.moveTo(window, QPoint(WINDOW_WIDTH / 2, 30));
        return done;
    }

    bool serverSaid(const QByteArray& text, int timeoutMs)
    {
        return e2e::waitForOutput(*server, serverOutput, text, timeoutMs, 50);
    }

    // Whether the simulated server logs a request holding text within a
    // few seconds. Called once the clouds show: by then the client has made
    // the requests of its connection.
    bool serverReceivedSoon(const QByteArray& text) { return serverSaid(text, 3000); }

    // The returning user's settings: the simulated server is the last server
    // connected to, and the clouds were last shown split by lidar.
    void writeUserSettings(quint16 commandPort)
    {
        QSettings settings(downloads.filePath("tavrix_client_settings.ini"), QSettings::IniFormat);
        settings.setValue("SERVERINFO/sim/ServerIP", "127.0.0.1");
        settings.setValue("SERVERINFO/sim/ServerPort", QString::number(commandPort));
        settings.setValue("ServerConnectedOrder", QStringList{"sim"});
        settings.setValue("VisualizerSettings/pointCloudButtonStatus", "CLOUD_SPLIT");
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

private Q_SLOTS:
    void initTestCase()
    {
        e2e::prepareSimTest(x, downloads, {HTTP_PORT});
        if (QTest::currentTestFailed()) {
            return;
        }
        const quint16 commandPort = freePort();
        QVERIFY(commandPort != 0);

        server = std::make_unique<ChildProcess>();
        e2e::startSimServer(*server, {"--command-port", QString::number(commandPort), "--http-port",
                                      QString::number(HTTP_PORT), "--scenario", "view",
                                      "--pause-ms", QString::number(PAUSE_MS), "--log-requests"});
        QVERIFY(server->waitForStarted(STEP_TIMEOUT_MS));
        QVERIFY2(serverSaid("command server ", START_TIMEOUT_MS),
                 qPrintable(QStringLiteral("the simulated server did not start: %1")
                                .arg(QString::fromLocal8Bit(server->readAllStandardError()))));
        writeUserSettings(commandPort);
        if (QTest::currentTestFailed()) {
            return;
        }

        client = std::make_unique<ChildProcess>();
        const QString failure = e2e::startClient(*client, x, downloads.path() + QLatin1Char('/'),
                                                 window, START_TIMEOUT_MS);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        for (QProcess* process : {client.get(), server.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(STEP_TIMEOUT_MS);
            }
        }
    }

    // Connected by itself to the last server: each lidar's cloud around the
    // lidar in one of the first two palette colours, the two differing; the
    // boxes in their classes' outline colours, labelled with their ids.
    void siteIsShown()
    {
        QString state;
        QVERIFY2(siteOnScreen(state), qPrintable(state));

        // The boxes stand where the objects are, the car's the longer.
        const QRect person = boxOf(site, site::OBJECTS[0], PERSON);
        const QRect car = boxOf(site, site::OBJECTS[1], CAR);
        QVERIFY(person.contains(VIEW.toScreen(site::OBJECTS[0].x, site::OBJECTS[0].y)));
        QVERIFY(car.contains(VIEW.toScreen(site::OBJECTS[1].x, site::OBJECTS[1].y)));
        QVERIFY2(qAbs(car.width() - VIEW.pixels(site::OBJECTS[1].length)) <= 12,
                 qPrintable(QString::number(car.width())));

        // Labels "7" and "12": the same text size, one glyph against two.
        const QRect seven = labelOf(site, person);
        const QRect twelve = labelOf(site, car);
        const QString labels = QStringLiteral("label of 7: %1 x %2, of 12: %3 x %4")
                                   .arg(seven.width())
                                   .arg(seven.height())
                                   .arg(twelve.width())
                                   .arg(twelve.height());
        QVERIFY2(seven.height() >= 6 && twelve.height() >= 6, qPrintable(labels));
        QVERIFY2(qAbs(seven.height() - twelve.height()) <= 3, qPrintable(labels));
        QVERIFY2(twelve.width() >= seven.width() * 3 / 2, qPrintable(labels));
    }

    // The inclusion zone, from the server's zone lists, is outlined.
    void zoneIsOutlined()
    {
        QString state;
        QVERIFY2(siteOnScreen(state), qPrintable(state));
        // Asked for on the answer to the client's state request, which may
        // come before the pushed state: the request must not be lost.
        QVERIFY2(serverReceivedSoon("request GetZones"),
                 "the client never asked for the zone lists");
        double coverage = 0;
        zoneShown = waitForGrab("zone", STEP_TIMEOUT_MS, [&](const QImage& image) {
            coverage = zoneCoverage(image);
            return coverage >= 0.9;
        });
        QVERIFY2(zoneShown,
                 qPrintable(QStringLiteral("outline along %1 of the zone's edges").arg(coverage)));
    }

    // The camera's sector field of view, from the camera list, is outlined.
    void fieldOfViewIsOutlined()
    {
        QString state;
        QVERIFY2(siteOnScreen(state), qPrintable(state));
        // The client joins a server that already captures: the camera list
        // follows the server's first state, which comes after the switch to
        // monitor mode.
        QVERIFY2(serverReceivedSoon("getCameras"), "the client never asked for the camera list");
        double coverage = 0;
        QVERIFY2(waitForGrab("field_of_view", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 coverage = fieldOfViewCoverage(image);
                                 return coverage >= 0.8;
                             }),
                 qPrintable(QStringLiteral("outline along %1 of the sector").arg(coverage)));
    }

    // Over the view, each sensor's button at its place: the lidar with its
    // field of view blocked red, the healthy one green, and the camera's icon.
    void sensorButtonsStandAtTheSensors()
    {
        const int half = 14;
        QString state;
        const bool shown = waitForGrab("sensor_buttons", STEP_TIMEOUT_MS, [&](const QImage& image) {
            const QRect west = around(site::SENSORS[0].x, site::SENSORS[0].y, half);
            const QRect east = around(site::SENSORS[1].x, site::SENSORS[1].y, half);
            const QRect camera = around(site::SENSORS[2].x, site::SENSORS[2].y, half);
            const int westRed = count(image, west, HEALTH_RED);
            const int westGreen = count(image, west, HEALTH_GREEN);
            const int eastRed = count(image, east, HEALTH_RED);
            const int eastGreen = count(image, east, HEALTH_GREEN);
            const int cameraIcon = count(image, camera, CAMERA_ICON);
            state = QStringLiteral("west %1 red %2 green, east %3 red %4 green, camera icon %5")
                        .arg(westRed)
                        .arg(westGreen)
                        .arg(eastRed)
                        .arg(eastGreen)
                        .arg(cameraIcon);
            return westRed >= 40 && westGreen * 4 < westRed && eastGreen >= 40 &&
                   eastRed * 4 < eastGreen && cameraIcon >= 60;
        });
        QVERIFY2(shown, qPrintable(state));
    }

    // The sensor-health button shows the 3-D origin markers instead of the
    // buttons; the world-axis button puts the globe on the origin.
    void controlBarButtonsShowMarkersAndGlobe()
    {
        QString state;
        QVERIFY2(siteOnScreen(state), qPrintable(state));
        QImage before;
        std::vector<int> buttons;
        QVERIFY2(waitForGrab(
                     "control_bar", STEP_TIMEOUT_MS,
                     [&](const QImage& image) {
                         buttons = controlButtonCentres(image);
                         return buttons.size() >= 2;
                     },
                     &before),
                 "the control bar shows no buttons");
        const int buttonY = BAR_TOP + BAR_HEIGHT / 2;
        for (const site::Sensor& sensor : site::SENSORS) {
            QVERIFY2(count(before, around(sensor.x, sensor.y, 30), MARKER) < 20, sensor.name);
        }

        // Sensor health: at every sensor its marker instead of its button.
        QVERIFY(click(QPoint(buttons[1], buttonY)));
        QVERIFY2(waitForGrab("origin_markers", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 state.clear();
                                 bool all = true;
                                 for (const site::Sensor& sensor : site::SENSORS) {
                                     const QRect area = around(sensor.x, sensor.y, 14);
                                     const Hue& button = sensor.ptzCamera   ? CAMERA_ICON
                                                         : sensor.errorCode ? HEALTH_RED
                                                                            : HEALTH_GREEN;
                                     const int buttonPixels = count(image, area, button);
                                     const int markerPixels =
                                         count(image, around(sensor.x, sensor.y, 30), MARKER);
                                     state += QStringLiteral("%1: button %2, marker %3; ")
                                                  .arg(sensor.name)
                                                  .arg(buttonPixels)
                                                  .arg(markerPixels);
                                     all = all && buttonPixels < 10 && markerPixels >= 100;
                                 }
                                 return all;
                             }),
                 qPrintable(state));

        // World axis: the globe covers the origin.
        const QImage withoutGlobe = grab();
        QVERIFY(click(QPoint(buttons[0], buttonY)));
        const QRect origin = around(0, 0, 25);
        int changed = 0;
        QVERIFY2(waitForGrab("world_axis", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 changed = changedPixels(withoutGlobe, image, origin);
                                 return changed >= 400;
                             }),
                 qPrintable(QStringLiteral("%1 pixels changed at the origin").arg(changed)));
    }

    // While the stream flows, the clouds stay: grabs in a row, each lidar's
    // ring looked for in every one. Spells without a ring are counted and
    // reported (how long they last depends on the machine's load). A stall
    // drops both rings at once, and the stream's return may bring one lidar's
    // cloud a take before the other's: one ring alone right after a grab
    // without either is that refill. One ring alone right after a grab with
    // both is a blank of a late sensor, never a stall, and must not happen.
    void cloudsStayWhileTheStreamFlows()
    {
        constexpr int SAMPLES = 60;
        enum class Rings { Both, One, Neither };
        int taken = 0;
        int missing = 0;
        int spells = 0;
        int oneMissing = 0;
        int lateSensorBlanks = 0;
        Rings previous = Rings::Both;
        bool lateRun = false;
        QImage last;
        for (int i = 0; i < SAMPLES; ++i) {
            const QImage image = grab();
            if (image.size() != QSize(WINDOW_WIDTH, WINDOW_HEIGHT)) {
                continue;
            }
            ++taken;
            const bool west = cloudColour(image, site::SENSORS[0]) != 0;
            const bool east = cloudColour(image, site::SENSORS[1]) != 0;
            const Rings rings = west && east   ? Rings::Both
                                : west || east ? Rings::One
                                               : Rings::Neither;
            if (rings == Rings::One) {
                ++oneMissing;
                // A run of single rings is as its start: after both, a blank
                // of a late sensor; after none, a refill.
                lateRun = previous == Rings::One ? lateRun : previous == Rings::Both;
                lateSensorBlanks += lateRun ? 1 : 0;
            }
            if (rings != Rings::Both) {
                ++missing;
                spells += previous == Rings::Both ? 1 : 0;
                last = image;
            }
            previous = rings;
            QTest::qWait(50);
        }
        qInfo() << "clouds missing in" << missing << "of" << taken << "grabs," << spells
                << "blank spells," << oneMissing << "with one lidar's cloud alone,"
                << lateSensorBlanks << "of them after both";
        if (!last.isNull() && qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
            keepForInspection(last, QStringLiteral("e2e_view_blank.png"));
        }
        QVERIFY(taken >= SAMPLES / 2);
        QCOMPARE(lateSensorBlanks, 0);
    }

    // The stream stalls for 3 s: clouds and boxes go, the zone (when it was
    // shown) stays; then they come back.
    void stalledStreamClearsCloudsAndBoxes()
    {
        QString state;
        QVERIFY2(siteOnScreen(state), qPrintable(state));
        QElapsedTimer stalled;
        stalled.start();
        QVERIFY(::kill(pid_t(server->processId()), SIGUSR1) == 0);
        QVERIFY2(serverSaid("data stream paused", STEP_TIMEOUT_MS), "the stream did not pause");
        const bool cleared = waitForGrab("stalled", PAUSE_MS, [&](const QImage& image) {
            int west = 0;
            int east = 0;
            cloudColour(image, site::SENSORS[0], &west);
            cloudColour(image, site::SENSORS[1], &east);
            const int person =
                count(image, around(site::OBJECTS[0].x, site::OBJECTS[0].y, 30), PERSON);
            const int car = count(image, around(site::OBJECTS[1].x, site::OBJECTS[1].y, 70), CAR);
            state = QStringLiteral("cloud pixels %1 and %2, box pixels %3 and %4, zone %5")
                        .arg(west)
                        .arg(east)
                        .arg(person)
                        .arg(car)
                        .arg(zoneCoverage(image));
            return west < 50 && east < 50 && person == 0 && car == 0 &&
                   (!zoneShown || zoneCoverage(image) >= 0.9);
        });
        QVERIFY2(cleared, qPrintable(state));
        qInfo() << "cleared" << stalled.elapsed() << "ms after the stream stopped";
        QVERIFY2(waitForGrab("resumed", PAUSE_MS + STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 return cloudColour(image, site::SENSORS[0]) == westColour &&
                                        boxOf(image, site::OBJECTS[1], CAR).width() > 0;
                             }),
                 "the clouds and boxes did not come back");
    }

    // A narrow window (1024 wide; the least is 850): the control bar leaves
    // the bottom bar for the floating bar above it, whole, from the world
    // axis button to the point size.
    void narrowWindowFloatsTheControlBar()
    {
        constexpr int narrow = 1024;
        QVERIFY(x.resize(window, QSize(narrow, WINDOW_HEIGHT)));
        // Centred over the bar, 10 above it, 54 high, at least 676 wide.
        const int floatingBottom = BAR_TOP - 10;
        const int floatingTop = floatingBottom - 54;
        QString state;
        QImage image;
        const bool floating = waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                image = grab();
                if (image.size() != QSize(narrow, WINDOW_HEIGHT)) {
                    state = QStringLiteral("window %1 x %2").arg(image.width()).arg(image.height());
                    return false;
                }
                // Nothing of the control bar in the bottom bar between the
                // server area and the status button.
                const auto inline_ = drawnColumnGroups(
                    image, QRect(360, BAR_TOP + 12, narrow - 98 - 10 - 360, BAR_HEIGHT - 24));
                // The floating bar: its background along its top edge, and
                // the controls' row inside it.
                const QRect bar(narrow / 2 - 338, floatingTop, 676, 54);
                int background = 0;
                for (int x = bar.left() + 8; x < bar.right() - 8; ++x) {
                    background += sameColour(image.pixel(x, bar.top() + 3), BAR, 3) ? 1 : 0;
                }
                const auto controls = drawnColumnGroups(
                    image, QRect(bar.left() + 4, floatingTop + 10, bar.width() - 8, 54 - 20));
                const int first = controls.empty() ? 0 : controls.front().first;
                const int last = controls.empty() ? 0 : controls.back().second;
                state = QStringLiteral("bottom bar %1 groups; floating background %2 of %3 "
                                       "px, %4 groups from %5 to %6")
                            .arg(inline_.size())
                            .arg(background)
                            .arg(bar.width() - 16)
                            .arg(controls.size())
                            .arg(first)
                            .arg(last);
                // Six buttons, three captions and three fields at least,
                // spread over the bar.
                return inline_.empty() && background >= (bar.width() - 16) * 9 / 10 &&
                       controls.size() >= 10 && last - first >= 600;
            },
            100);
        if (!floating || qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
            keepForInspection(image, QStringLiteral("e2e_view_narrow.png"));
        }
        QVERIFY2(floating, qPrintable(state));

        // The narrower view keeps its scale and centre: the west lidar's
        // ring now ends far left of the zone, which at 1440 it reached into.
        // The zone's translucent surface shows only the view's ground
        // through it, not the points of earlier frames.
        if (zoneShown) {
            TopView narrowView;
            narrowView.area.setWidth(narrow);
            const QPoint topLeft =
                narrowView.toScreen(site::ZONE_CORNERS[3][0] + 0.3, site::ZONE_CORNERS[3][1] - 0.3);
            const QPoint bottomRight =
                narrowView.toScreen(site::ZONE_CORNERS[1][0] - 0.3, site::ZONE_CORNERS[1][1] + 0.3);
            const QRect inside(topLeft, bottomRight);
            QVERIFY(narrowView.toScreen(site::SENSORS[0].x + site::CLOUD_MAX_RANGE, 0).x() <
                    inside.left());
            const int stale =
                count(image, inside, FIRST_LIDAR) + count(image, inside, SECOND_LIDAR);
            QVERIFY2(stale == 0,
                     qPrintable(QStringLiteral("%1 points of earlier frames in the zone at %2,%3 "
                                               "%4 x %5")
                                    .arg(stale)
                                    .arg(inside.x())
                                    .arg(inside.y())
                                    .arg(inside.width())
                                    .arg(inside.height())));
        }
    }

    void closingEndsTheClientCleanly()
    {
        QVERIFY(client->state() == QProcess::Running);
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             if (x.requestClose(window)) {
                                 return true;
                             }
                             window = x.windowOf(client->processId());
                             return false;
                         }),
                 "the window vanished with the process running");
        QVERIFY(client->waitForFinished(e2e::PROGRAM_END_TIMEOUT_MS));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QVERIFY(server->state() == QProcess::Running);
    }
};

} // namespace scene_view_e2e_test

#define main tavrix_qtest_SceneViewE2eTest
QTEST_GUILESS_MAIN(scene_view_e2e_test::SceneViewE2eTest)
#undef main
#include "SceneViewE2eTest.moc"
