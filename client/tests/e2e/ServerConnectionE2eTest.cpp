// End-to-end test of a new operator's first steps with the client program:
// the simulated server runs on the ports an address alone reaches (commands
// on 17177, HTTP on 8080), tavrix_ui -multi runs on the X display of this
// test (an Xvfb of its own, see CMakeLists.txt), and the test drives it with
// synthetic mouse and keyboard input (the XTest extension), looking at the
// window as a person would: adding the server, its outage and return, and
// playing a recording in configuration mode.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace server_connection_e2e_test {
namespace {

using e2e::keepForInspection;
using e2e::sameColour;
using e2e::waitFor;
using e2e::XDisplay;

constexpr quint16 COMMAND_PORT = 17177;
constexpr quint16 HTTP_PORT = 8080;

// Every wait is bounded; a start under software OpenGL and sanitizers on a
// loaded machine gets more room than one step of the interface.
constexpr int START_TIMEOUT_MS = 90000;
constexpr int STEP_TIMEOUT_MS = 20000;
constexpr int POLL_MS = 200;

constexpr int WINDOW_WIDTH = 1440;
constexpr int WINDOW_HEIGHT = 830;
constexpr int BAR_TOP = WINDOW_HEIGHT - 60;
// The server area fills the left 350 pixels of the bottom bar; its pop-up
// opens above it with the same width.
constexpr int SERVER_AREA_CENTRE = 175;
// The status button stands left of the settings button at the bar's right
// end, both 49 wide; the status pop-up (450 by 232) ends at its right edge.
constexpr int STATUS_POPUP_RIGHT = WINDOW_WIDTH - 49;
constexpr int STATUS_POPUP_LEFT = STATUS_POPUP_RIGHT - 450;
constexpr int STATUS_POPUP_TOP = BAR_TOP - 232;

const QRgb BAR = qRgb(0x02, 0x20, 0x2d);   // Theme.darkBackgroundColor
const QRgb FIELD = qRgb(0xff, 0xff, 0xff); // text field background

// Columns of the server area, right of its icon, that hold text: the
// rightmost one, or 0 when the area shows none.
int serverTextEnd(const QImage& image)
{
    const QRgb background = image.pixel(SERVER_AREA_CENTRE, BAR_TOP + 3);
    int end = 0;
    for (int x = 50; x < 345; ++x) {
        for (int y = BAR_TOP + 15; y < WINDOW_HEIGHT - 15; ++y) {
            if (!sameColour(image.pixel(x, y), background, 40)) {
                end = x;
                break;
            }
        }
    }
    return end;
}

// The white text fields of the server pop-up, top to bottom: their
// vertical centres along the pop-up's middle.
QVector<int> fieldCentres(const QImage& image)
{
    QVector<int> centres;
    int runStart = -1;
    for (int y = 0; y <= BAR_TOP; ++y) {
        const bool white = y < BAR_TOP && sameColour(image.pixel(SERVER_AREA_CENTRE, y), FIELD, 8);
        if (white && runStart < 0) {
            runStart = y;
        } else if (!white && runStart >= 0) {
            if (y - runStart >= 24 && y - runStart <= 40) {
                centres.append((runStart + y) / 2);
            }
            runStart = -1;
        }
    }
    return centres;
}

// The status page's result icon, centred in the pop-up's width: a ring with
// a check mark in teal once connected, with a cross in red after a failure.
// Counted by hue, as a modal pop-up elsewhere dims it.
enum class ResultIcon { Unclear, Connected, Failed };

ResultIcon resultIcon(const QImage& image)
{
    int teal = 0;
    int red = 0;
    for (int y = 300; y < BAR_TOP; ++y) {
        for (int x = SERVER_AREA_CENTRE - 12; x <= SERVER_AREA_CENTRE + 12; ++x) {
            const QColor colour = QColor::fromRgb(image.pixel(x, y));
            if (colour.hsvSaturation() < 100 || colour.value() < 70) {
                continue;
            }
            const int hue = colour.hsvHue();
            teal += hue >= 160 && hue <= 185 ? 1 : 0;
            red += hue >= 340 || (hue >= 0 && hue <= 15) ? 1 : 0;
        }
    }
    // Ring and mark give some 400 pixels in this band; smoothed edges of the
    // other colour a few.
    if (teal >= 150 && red * 10 < teal) {
        return ResultIcon::Connected;
    }
    return red >= 150 && teal * 10 < red ? ResultIcon::Failed : ResultIcon::Unclear;
}

// Pixels of the status pop-up's background along one row above the bar,
// where the 3-D view (black, with a grid) shows while it is closed.
int statusPopupPixels(const QImage& image)
{
    int count = 0;
    const int y = STATUS_POPUP_TOP + 200;
    for (int x = STATUS_POPUP_LEFT + 5; x < STATUS_POPUP_RIGHT - 5; ++x) {
        count += sameColour(image.pixel(x, y), BAR, 3) ? 1 : 0;
    }
    return count;
}

// The top bar's source controls: the combo box, and right of it the button
// of the current source (live on/off, or the recording list); in playback,
// the Play button and the time follow.
const QPoint SOURCE_COMBO(117, 30);
const QPoint SOURCE_BUTTON(217, 30);
const QRect TIME(425, 18, 100, 24);
// Inside the open source list, over its two entries.
const QRect SOURCE_ENTRIES(70, 62, 90, 56);
const QRect PLAY_BUTTON(288, 13, 34, 34);
// CONFIRM of the configuration mode page at the right, below the side
// panel's 40 pixels high tab strip.
const QPoint CONFIRM(1349, 327);

bool isBlack(QRgb pixel) { return qRed(pixel) < 20 && qGreen(pixel) < 20 && qBlue(pixel) < 20; }

int tealPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = QColor::fromRgb(image.pixel(x, y));
            const int hue = colour.hsvHue();
            count +=
                colour.hsvSaturation() > 100 && colour.value() > 150 && hue >= 160 && hue <= 185
                    ? 1
                    : 0;
        }
    }
    return count;
}

// The combo box's list (white) under it.
bool sourceListOpen(const QImage& image) { return sameColour(image.pixel(150, 100), FIELD, 20); }

// The combo box takes clicks: its text in the theme's teal, grey while it is
// disabled. Some 70 pixels for "LIVE", 130 for "PLAYBACK", none disabled.
bool sourceBoxEnabled(const QImage& image) { return tealPixels(image, QRect(62, 13, 80, 34)) > 30; }

} // namespace

class ServerConnectionE2eTest : public QObject
{
    Q_OBJECT

private:
    XDisplay x;
    QTemporaryDir downloads;
    std::unique_ptr<QProcess> server;
    // The running server's output: its command requests, one a line.
    QByteArray serverOutput;
    std::unique_ptr<QProcess> client;
    Window window = 0;
    int noServerTextEnd = 0;
    e2e::WalkSteps walk;

    void startServer()
    {
        QVERIFY2(
            e2e::portFree(COMMAND_PORT) && e2e::portFree(HTTP_PORT),
            qPrintable(
                QStringLiteral(
                    "the simulated server needs the loopback ports %1 (commands) and %2 (HTTP); "
                    "one is taken by another program")
                    .arg(COMMAND_PORT)
                    .arg(HTTP_PORT)));
        server = std::make_unique<ChildProcess>();
        e2e::startSimServer(*server, {"--command-port", QString::number(COMMAND_PORT),
                                      "--http-port", QString::number(HTTP_PORT), "--log-requests"});
        QVERIFY(server->waitForStarted(STEP_TIMEOUT_MS));
        serverOutput.clear();
        const bool listening =
            e2e::waitForOutput(*server, serverOutput, "command server ", START_TIMEOUT_MS);
        QVERIFY2(listening && server->state() == QProcess::Running,
                 qPrintable(QStringLiteral("the simulated server did not start: %1")
                                .arg(QString::fromLocal8Bit(server->readAllStandardError()))));
    }

    bool serverSaid(const QByteArray& text)
    {
        return e2e::waitForOutput(*server, serverOutput, text, STEP_TIMEOUT_MS);
    }

    void stopServer()
    {
        server->terminate();
        QVERIFY(server->waitForFinished(STEP_TIMEOUT_MS));
    }

    QImage grab() { return e2e::grabClient(x, window, client.get()); }

    bool click(QPoint point)
    {
        const bool done = x.click(window, point);
        // Away from the bar, so no hover colour stays on what is looked at,
        // and off the 3-D view, which takes the keyboard focus when the
        // pointer enters it: to an empty spot of the top bar.
        x.moveTo(window, QPoint(WINDOW_WIDTH / 2, 30));
        return done;
    }

    // Waits until a grab of the window passes the check; keeps the last grab
    // for a look when it never does.
    // The source list found open may still slide into place: an entry is
    // clicked once it stands still.
    bool sourceListStill(const QString& step)
    {
        return e2e::waitForStill([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                                 SOURCE_ENTRIES, STEP_TIMEOUT_MS,
                                 QStringLiteral("e2e_server_%1_still.png").arg(step));
    }

    bool waitForGrab(const QString& step, const std::function<bool(const QImage&)>& check)
    {
        return e2e::waitForGrab([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                                STEP_TIMEOUT_MS, 200, check,
                                QStringLiteral("e2e_server_%1.png").arg(step));
    }

private Q_SLOTS:
    void initTestCase()
    {
        e2e::checkSimTestPrerequisites(x, downloads);
        if (QTest::currentTestFailed()) {
            return;
        }
        startServer();

        client = std::make_unique<ChildProcess>();
        const QString failure =
            e2e::startClient(*client, x, downloads.path(), window, START_TIMEOUT_MS);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // A new user: no server is known, and the server area says so.
        QImage image;
        const bool drawn = waitFor(START_TIMEOUT_MS, [&] {
            image = grab();
            return image.size() == QSize(WINDOW_WIDTH, WINDOW_HEIGHT) &&
                   sameColour(image.pixel(5, BAR_TOP + 5), BAR) && serverTextEnd(image) > 0;
        });
        if (!drawn) {
            keepForInspection(image, "e2e_server_start.png");
        }
        QVERIFY2(drawn, "the bottom bar was never drawn");
        noServerTextEnd = serverTextEnd(image);
        QCOMPARE(statusPopupPixels(image), 0);
    }

    void cleanupTestCase()
    {
        QString clientEnd;
        if (client && client->state() != QProcess::NotRunning) {
            clientEnd = e2e::stopClient(*client, x, window, STEP_TIMEOUT_MS);
        }
        if (server && server->state() != QProcess::NotRunning) {
            server->kill();
            server->waitForFinished(STEP_TIMEOUT_MS);
        }
        QVERIFY2(clientEnd.isEmpty(), qPrintable(clientEnd));
    }

    // A case that failed while the server was away leaves it running again
    // for the next one: the client reconnects by itself.
    void cleanup()
    {
        walk.taken();
        if (server && server->state() == QProcess::NotRunning)
            startServer();
    }

    // Server area -> "Add New Server" -> a name and 127.0.0.1 -> OK: the
    // status page shows the connection made, and the server area the name.
    void addingAServerConnects()
    {
        // The list page: its header, 450 of list, then the add button. The
        // first click ends the client's start, which a busy machine may still
        // be finishing: clicked again, with the start's limit, while nothing
        // opened for a long while.
        const auto listShown = [](const QImage& image) {
            return image.size() == QSize(WINDOW_WIDTH, WINDOW_HEIGHT) &&
                   !sameColour(image.pixel(SERVER_AREA_CENTRE, BAR_TOP - 80),
                               image.pixel(WINDOW_WIDTH / 2, BAR_TOP - 80), 3);
        };
        QVERIFY2(e2e::clickUntil(
                     START_TIMEOUT_MS, [&] { click(QPoint(SERVER_AREA_CENTRE, BAR_TOP + 30)); },
                     [&] { return listShown(grab()); }, STEP_TIMEOUT_MS),
                 "the server pop-up did not open");
        QVERIFY(click(QPoint(SERVER_AREA_CENTRE, BAR_TOP - 50 - 25)));

        QVector<int> fields;
        QVERIFY2(waitForGrab("add",
                             [&](const QImage& image) {
                                 fields = fieldCentres(image);
                                 return fields.size() == 3;
                             }),
                 "the add page with its three fields did not show");
        QVERIFY(click(QPoint(SERVER_AREA_CENTRE, fields[0])));
        x.type("sim");
        QVERIFY(click(QPoint(SERVER_AREA_CENTRE, fields[1])));
        x.type("127.0.0.1");
        // With an address entered, the DNS field is disabled and no longer
        // white; OK sits left under it.
        QVERIFY2(waitForGrab("filled",
                             [&](const QImage& image) { return fieldCentres(image).size() == 2; }),
                 "the address was not taken");
        QVERIFY(click(QPoint(SERVER_AREA_CENTRE - 60, fields[2] + 16 + 10 + 17)));

        QVERIFY2(waitForGrab("connected",
                             [](const QImage& image) {
                                 return resultIcon(image) == ResultIcon::Connected;
                             }),
                 "the status page never showed the connection made");
        QVERIFY2(waitForGrab("named",
                             [&](const QImage& image) {
                                 const int end = serverTextEnd(image);
                                 return end > 0 && end < noServerTextEnd - 40;
                             }),
                 "the server area does not show the short name");
    }

    // The server goes away: the client's error opens the status pop-up by
    // itself, and the server area falls back. Back again: connected again.
    void serverOutageIsShownAndHealed()
    {
        E2E_AFTER(walk, "addingAServerConnects");
        stopServer();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("outage",
                             [](const QImage& image) { return statusPopupPixels(image) > 300; }),
                 "the status pop-up did not open on the lost server");
        QVERIFY2(waitForGrab("no_server",
                             [&](const QImage& image) {
                                 return qAbs(serverTextEnd(image) - noServerTextEnd) <= 3 &&
                                        resultIcon(image) == ResultIcon::Failed;
                             }),
                 "the server area or the status page still shows the lost server");

        startServer();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("reconnected",
                             [&](const QImage& image) {
                                 const int end = serverTextEnd(image);
                                 return end > 0 && end < noServerTextEnd - 40 &&
                                        resultIcon(image) == ResultIcon::Connected;
                             }),
                 "the client did not connect again");
        QVERIFY(client->state() == QProcess::Running);
    }

    // Configuration mode, live stopped, PLAYBACK, a recording from the list,
    // Play: the time runs. Then back to LIVE.
    void playbackOfARecordingRuns()
    {
        E2E_AFTER(walk, "addingAServerConnects");
        // Pop-ups open from the earlier steps take the first press outside
        // them to close; an empty spot of the top bar does nothing else.
        QVERIFY2(waitForGrab("popups_closed",
                             [&](const QImage& image) {
                                 if (statusPopupPixels(image) == 0 &&
                                     isBlack(image.pixel(5, 500))) {
                                     return true;
                                 }
                                 click(QPoint(WINDOW_WIDTH / 2, 30));
                                 return false;
                             }),
                 "the pop-ups did not close");

        QVERIFY(click(QPoint(WINDOW_WIDTH - 25, BAR_TOP + 30)));
        QVERIFY2(waitForGrab("config_confirm",
                             [](const QImage& image) { return !isBlack(image.pixel(1170, 320)); }),
                 "the settings panel did not open");
        QVERIFY(click(CONFIRM));
        QVERIFY2(
            waitForGrab("config_mode",
                        [](const QImage& image) {
                            int button = 0;
                            for (int x = 1170; x < 1325; ++x) {
                                button += sameColour(image.pixel(x, BAR_TOP + 22), BAR, 3) ? 0 : 1;
                            }
                            return button > 100 && tealPixels(image, QRect(200, 13, 34, 34)) > 300;
                        }),
            "configuration mode with live running did not show");

        // The combo box is clicked once it takes clicks, not when the button
        // beside it looks stopped.
        QVERIFY(click(SOURCE_BUTTON));
        QVERIFY2(waitForGrab("live_stopped",
                             [](const QImage& image) {
                                 return tealPixels(image, QRect(200, 13, 34, 34)) < 200 &&
                                        sourceBoxEnabled(image);
                             }),
                 "live did not stop");
        QVERIFY(click(SOURCE_COMBO));
        QVERIFY2(waitForGrab("source_list", &sourceListOpen), "the source list did not open");
        QVERIFY2(sourceListStill("source_list"), "the source list did not stand still");
        QVERIFY(click(QPoint(105, 109)));
        QVERIFY2(waitForGrab("playback",
                             [](const QImage& image) {
                                 return !sourceListOpen(image) &&
                                        tealPixels(image, QRect(200, 13, 34, 34)) > 20;
                             }),
                 "PLAYBACK was not taken");

        QVERIFY(click(SOURCE_BUTTON));
        QVERIFY2(waitForGrab("recordings",
                             [](const QImage& image) { return !isBlack(image.pixel(200, 150)); }),
                 "the recording list did not open");
        QVERIFY(click(QPoint(280, 82)));
        QImage before;
        QImage playIcon;
        QVERIFY2(waitForGrab("recording_picked",
                             [&](const QImage& image) {
                                 before = image.copy(TIME);
                                 playIcon = image.copy(PLAY_BUTTON);
                                 return isBlack(image.pixel(200, 150)) &&
                                        tealPixels(image, PLAY_BUTTON) > 30;
                             }),
                 "the recording was not taken");

        // Pressed once: a busy client may show the playback seconds after the
        // server's log has the request, and Pause takes Play's place.
        QVERIFY(click(PLAY_BUTTON.center()));
        QVERIFY2(serverSaid("request StartPlay mode: PLAYBACK"),
                 "Play asked the server for no playback");
        QVERIFY2(waitForGrab("playing",
                             [&](const QImage& image) {
                                 return image.copy(PLAY_BUTTON) != playIcon &&
                                        image.copy(TIME) != before;
                             }),
                 "the time did not start");
        QImage running = grab().copy(TIME);
        QVERIFY2(waitForGrab("running",
                             [&](const QImage& image) {
                                 const QImage now = image.copy(TIME);
                                 return !now.isNull() && now != running && now != before;
                             }),
                 "the time does not run");

        // The source can change only while the playback pauses: once the
        // combo box takes clicks, LIVE is chosen from its list.
        QVERIFY(click(PLAY_BUTTON.center()));
        QVERIFY2(waitForGrab("paused", &sourceBoxEnabled), "the playback did not pause");
        QVERIFY(click(SOURCE_COMBO));
        QVERIFY2(waitForGrab("source_list_again", &sourceListOpen),
                 "the source list did not open again");
        QVERIFY2(sourceListStill("source_list_again"), "the source list did not stand still");
        QVERIFY(click(QPoint(88, 68)));
        const auto liveShown = [](const QImage& image) {
            if (sourceListOpen(image)) {
                return false;
            }
            for (int x = 330; x < 530; ++x) {
                if (!sameColour(image.pixel(x, 30), BAR, 3)) {
                    return false; // a playback control
                }
            }
            return true;
        };
        QVERIFY2(waitForGrab("live_again", liveShown), "the playback controls stayed after LIVE");
        QVERIFY(client->state() == QProcess::Running);
    }
};

} // namespace server_connection_e2e_test

#define main tavrix_qtest_ServerConnectionE2eTest
QTEST_GUILESS_MAIN(server_connection_e2e_test::ServerConnectionE2eTest)
#undef main
#include "ServerConnectionE2eTest.moc"
