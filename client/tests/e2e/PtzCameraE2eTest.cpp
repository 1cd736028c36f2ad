// End-to-end test of an operator at a PTZ camera's window: a loopback RTSP
// camera (tavrix_sim_camera) stands at the address of the simulated server's
// "ptz_gate" and serves its moving colour bars to the camera's user and
// password; the simulated server plays its "ptz" site on the ports an
// address alone reaches (commands on 17177, HTTP on 8080), its cameras'
// video addresses on the camera's port, and moves its cameras as it is
// told, reporting each new position; it answers the camera list, which holds
// the camera's credentials, 5 s late. tavrix_ui -multi knows it as the last
// server and connects by itself. The camera's button over the 3-D view, lit by
// the camera's state before the list comes, opens the window, titled by the
// camera's position, with the bars playing once the credentials came; the
// Right key, a click right of the centre and a wheel step move the camera;
// Ctrl+W closes the window and a new one plays again. Moved aside as an
// operator would, the window shows its bottom bar once configuration mode
// starts: "Open" brings the manual panel, whose +5 step moves the camera,
// and "Go" sends it home. The camera then ends while its window plays: the
// video leaves "Playing", says the camera refuses, and plays again once the
// camera is back. The moves are read in the server's request log, the
// positions in the window's title, the video's states in the client's log;
// the camera's password never shows in the client's output.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <QtTest>

#include <functional>
#include <memory>

#include <sim_server/SimPtzSite.h>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace ptz_camera_e2e_test {
namespace {

using e2e::waitFor;
using namespace e2e::view;
namespace ptz = korvanta::tavrix::sim::ptz_site;

const ptz::Camera& GATE = ptz::CAMERAS[0];
const QString TITLE_START = QStringLiteral("%1 (%2)  ").arg(GATE.name, GATE.ip);

QString titleAt(double pan, double tilt)
{
    return TITLE_START + QStringLiteral("Pan %1  Tilt %2").arg(pan, 0, 'f', 2).arg(tilt, 0, 'f', 2);
}

// The colour bars: each of their six saturated colours covers a good part
// of the picture's upper half, where the bars stand (the lower rows hold
// smaller blocks and noise), whatever their sideways drift.
bool barsShown(const QImage& image, QString* seen)
{
    const QRect upper(0, 0, image.width(), image.height() / 2);
    const int enough = upper.width() * upper.height() / 50;
    QStringList counts;
    bool all = true;
    for (const int hue : {0, 60, 120, 180, 240, 300}) {
        const int n = count(image, upper, Hue{hue, 10, 150, 150});
        counts << QString::number(n);
        all = all && n >= enough;
    }
    *seen = QStringLiteral("pixels of red, yellow, green, cyan, blue, magenta: %1 (%2 each wanted)")
                .arg(counts.join(", "))
                .arg(enough);
    return all;
}

// The centres of the buttons (runs of their fill, light grey unless told)
// along row y.
std::vector<QPoint> buttonsAlong(const QImage& image, int y, QRgb fill = qRgb(0xe0, 0xe0, 0xe0))
{
    std::vector<QPoint> centres;
    for (const auto& [left, right] : e2e::runsWhere(0, image.width(), 20, [&](int x) {
             return e2e::sameColour(image.pixel(x, y), fill, 4);
         })) {
        centres.emplace_back((left + right + 1) / 2, y);
    }
    return centres;
}

// The bottom bar (24 high) and the manual panel's rows (28 high each) above
// it: their buttons found a few rows below their top edge, clear of the
// labels; the bottom bar's in the theme's button fill.
constexpr int BOTTOM_BAR_HEIGHT = 24;
constexpr QRgb BOTTOM_BAR_BUTTON = qRgb(0x22, 0x40, 0x51);
constexpr int PANEL_ROW_HEIGHT = 28;

} // namespace

class PtzCameraE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    PtzCameraE2eTest() : SimSession("e2e_ptz") { freedBlocks = e2e::FreedBlocks::Kept; }

private:
    ChildProcess camera;
    QStringList cameraArguments;
    QByteArray cameraOutput;
    QString cameraTitle;
    QSize cameraSize;
    // The camera's pan after the moves so far.
    double cameraPan = 0;
    std::vector<QPoint> bottomBar;

    // The camera window, looked up afresh: a new one replaces a closed one.
    Window cameraWindow()
    {
        return client ? x.windowTitled(client->processId(), TITLE_START, &cameraTitle) : 0;
    }

    bool waitForTitle(const QString& title)
    {
        return waitFor(STEP_TIMEOUT_MS, [&] { return cameraWindow() && cameraTitle == title; });
    }

    // Waits for a grab of the camera window of the expected size that
    // passes check; kept as e2e_ptz_<step>.png when asked or failed.
    bool waitForCameraGrab(const QString& step, const std::function<bool(const QImage&)>& check)
    {
        return e2e::waitForGrab([this] { return x.grab(cameraWindow()); }, cameraSize,
                                STEP_TIMEOUT_MS, 200, check,
                                QStringLiteral("e2e_ptz_%1.png").arg(step));
    }

    bool click(Window window, QPointF share)
    {
        const QImage image = x.grab(window);
        return !image.isNull() && x.click(window, QPoint(int(image.width() * share.x()),
                                                         int(image.height() * share.y())));
    }

    // The client's last lines holding text, for a failure's message.
    QString clientSaid(const char* text)
    {
        grab();
        QStringList lines;
        for (const QByteArray& line : clientOutput.split('\n')) {
            if (line.contains(text)) {
                lines << QString::fromUtf8(line.right(160));
            }
        }
        return QStringLiteral("the client said:\n") + lines.mid(lines.size() - 12).join('\n');
    }

    // The parameters of every PTZ command id the server got so far, in
    // order, reading what it logged since.
    std::vector<QJsonObject> commands(const char* id)
    {
        server->waitForReadyRead(10);
        serverOutput += server->readAllStandardOutput();
        static const QRegularExpression line(
            QStringLiteral("request SendJsonText text: \"(.*)\"\\n"),
            QRegularExpression::InvertedGreedinessOption);
        std::vector<QJsonObject> found;
        auto matches = line.globalMatch(QString::fromUtf8(serverOutput));
        while (matches.hasNext()) {
            QString text = matches.next().captured(1);
            text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            const QJsonObject command =
                QJsonDocument::fromJson(text.toUtf8()).object().value("command").toObject();
            if (command.value("id").toString() == QLatin1String(id)) {
                found.push_back(command.value("params").toObject());
            }
        }
        return found;
    }

    // Waits for the first command id after the first `before`; its
    // parameters in params.
    bool waitForCommand(const char* id, std::size_t before, QJsonObject* params)
    {
        return waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                const std::vector<QJsonObject> found = commands(id);
                if (found.size() <= before) {
                    return false;
                }
                *params = found[before];
                return true;
            },
            100);
    }

    // The camera control asks the camera where it is (a move by nothing)
    // when its window opens and a while after each move: the next step
    // waits for that question, so that its own move is the next request.
    void settle()
    {
        QVERIFY2(waitFor(
                     STEP_TIMEOUT_MS,
                     [&] {
                         const std::vector<QJsonObject> moves = commands("relativeMoveCamera");
                         return !moves.empty() && moves.back().value("pan").toDouble() == 0 &&
                                moves.back().value("tilt").toDouble() == 0 &&
                                moves.back().value("zoom").toDouble() == 0;
                     },
                     100),
                 "the camera control never asked where the camera is");
    }

    // Acts (a key, a click, the wheel) until the server gets a command id
    // beyond the first `before`; its parameters in params. The control drops
    // a move within half a second of the request before and says so: only
    // then is the act repeated, as an operator whose press moved nothing
    // would.
    bool moveUntilSent(const std::function<bool()>& act, const char* id, std::size_t before,
                       QJsonObject* params)
    {
        static const QByteArray dropped = "Ignoring requesting the camera too frequently";
        bool sent = false;
        waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                readClient();
                const int droppedBefore = clientOutput.count(dropped);
                if (!act()) {
                    return true;
                }
                bool again = false;
                waitFor(
                    STEP_TIMEOUT_MS,
                    [&] {
                        const std::vector<QJsonObject> found = commands(id);
                        if (found.size() > before) {
                            *params = found[before];
                            sent = true;
                            return true;
                        }
                        readClient();
                        again = clientOutput.count(dropped) > droppedBefore;
                        return again;
                    },
                    100);
                return !again;
            },
            0);
        return sent;
    }

    // The camera's button over the 3-D view, found by its icon in the band
    // of the view that holds the gate, below the lidars' clouds.
    QPoint cameraButton()
    {
        const int gateY = VIEW.toScreen(0, GATE.y).y();
        const QRect band(0, gateY - 40, WINDOW_WIDTH, 80);
        QRect icon;
        waitForGrab("button", [&](const QImage& image) {
            const auto isIcon = [](QRgb pixel) { return hasHue(pixel, CAMERA_ICON); };
            icon = extentOf(image, band, isIcon);
            return count(image, band, isIcon) >= 60;
        });
        return icon.center();
    }

    // A click on the camera's button opens its window, titled by the
    // camera's position, with the bars playing.
    void openCameraWindow(const QString& step, double pan)
    {
        const QPoint button = cameraButton();
        QVERIFY2(!button.isNull(), "the camera's button does not show");
        // The button opens the window once the camera's state has come in
        // (activated): click until a window shows.
        // The first opening ends the client's start: the start's limit.
        if (!e2e::clickUntil(
                START_TIMEOUT_MS, [&] { SimSession::click(button); },
                [&] { return cameraWindow() != 0; }, 15000)) {
            // What the client's windows and output show tells a click that
            // did not reach the button from a window that opened unseen.
            const QString kept = QStringLiteral("e2e_ptz_%1_no_window").arg(step);
            e2e::keepForInspection(grab(), kept + ".png");
            QFAIL(qPrintable(QStringLiteral("the camera's button at (%1, %2) opened no window "
                                            "(the client's window kept as %3.png, its output in "
                                            "%4); %5")
                                 .arg(button.x())
                                 .arg(button.y())
                                 .arg(kept, keepClientOutput(kept + ".log"),
                                      x.describeWindowsOf(client->processId()))));
        }
        QVERIFY2(waitForTitle(titleAt(pan, 0)),
                 qPrintable(QStringLiteral("no camera window titled \"%1\"; seen \"%2\"; %3")
                                .arg(titleAt(pan, 0), cameraTitle, clientSaid("pan"))));
        cameraSize = x.grab(cameraWindow()).size();
        QString seen;
        QVERIFY2(
            waitForCameraGrab(step, [&](const QImage& image) { return barsShown(image, &seen); }),
            qPrintable(QStringLiteral("%1; %2").arg(seen, clientSaid("ideo")))); // Video, VIDEO URL
    }

    void startCamera()
    {
        cameraOutput.clear();
        camera.start(QString::fromLocal8Bit(qgetenv("TAVRIX_SIM_CAMERA_PROGRAM")), cameraArguments);
        QVERIFY(camera.waitForStarted(STEP_TIMEOUT_MS));
        QVERIFY2(e2e::waitForOutput(camera, cameraOutput, "listening on", STEP_TIMEOUT_MS),
                 camera.readAllStandardError().constData());
    }

    // Reads what the client wrote so far, without a grab.
    void readClient()
    {
        client->waitForReadyRead(10);
        clientOutput += client->readAllStandardOutput();
        clientOutput += client->readAllStandardError();
    }

    // Where the client's output first says text from position from on, or
    // -1; waits for it at most timeoutMs.
    int waitForClient(const QByteArray& text, int from, int timeoutMs = STEP_TIMEOUT_MS)
    {
        waitFor(
            timeoutMs,
            [&] {
                readClient();
                return clientOutput.indexOf(text, from) >= 0;
            },
            100);
        return clientOutput.indexOf(text, from);
    }

    e2e::WalkSteps walk;

private Q_SLOTS:
    void initTestCase()
    {
        const QHostAddress address(QString::fromLatin1(GATE.ip));
        const quint16 port = e2e::freePort(address);
        QVERIFY(port != 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        e2e::checkLeaks(environment);
        camera.setProcessEnvironment(environment);
        cameraArguments = QStringList{"--life",     "600",
                                      "--address",  address.toString(),
                                      "--port",     QString::number(port),
                                      "--path",     ptz::STREAM_PATH,
                                      "--user",     ptz::USER,
                                      "--password", GATE.password};
        startCamera();
        if (QTest::currentTestFailed()) {
            return;
        }
        startServer({"--scenario", "ptz", "--rtsp-port", QString::number(port),
                     "--camera-list-delay-ms", "5000"});
        if (QTest::currentTestFailed()) {
            return;
        }
        logDebugToConsole();
        client = std::make_unique<ChildProcess>();
        startClient();
    }

    void cleanupTestCase()
    {
        stop();
        if (camera.state() == QProcess::NotRunning) {
            return; // a case that failed while the camera was away
        }
        // SIGTERM ends the camera cleanly, with its leak check.
        camera.terminate();
        if (!camera.waitForFinished(e2e::PROGRAM_END_TIMEOUT_MS)) {
            camera.kill();
            camera.waitForFinished(STEP_TIMEOUT_MS);
        }
        QVERIFY2(camera.exitStatus() == QProcess::NormalExit && camera.exitCode() == 0,
                 camera.readAllStandardError().constData());
    }

    void cleanup()
    {
        walk.taken();
        // A step that failed while the camera was away leaves it back for
        // the steps after it.
        if (camera.state() == QProcess::NotRunning) {
            startCamera();
        }
    }

    void cameraWindowPlays() { openCameraWindow("opened", 0); }

    // Right pans by 30; the camera's report shows in the title.
    void rightKeyPans()
    {
        E2E_AFTER(walk, "cameraWindowPlays");
        settle();
        if (QTest::currentTestFailed()) {
            return;
        }
        const std::size_t before = commands("relativeMoveCamera").size();
        const Window window = cameraWindow();
        QVERIFY(window);
        // The focus reaches the client before the key, both in the X
        // server's order.
        QVERIFY(x.focus(window));
        QJsonObject move;
        QVERIFY2(moveUntilSent(
                     [&] {
                         x.key(XK_Right);
                         return true;
                     },
                     "relativeMoveCamera", before, &move),
                 "Right moved nothing");
        QCOMPARE(move.value("ip").toString(), QString::fromLatin1(GATE.ip));
        QCOMPARE(move.value("pan").toDouble(), 30.0);
        QCOMPARE(move.value("tilt").toDouble(), 0.0);
        cameraPan = 30;
        QVERIFY2(waitForTitle(titleAt(cameraPan, 0)), qPrintable(cameraTitle));
        QVERIFY(waitForCameraGrab("right", [](const QImage&) { return true; }));
    }

    // A click half-way between the centre and the right edge, at half the
    // height, pans right by a quarter picture's angle and leaves the tilt; the title adds the pan
    // to the 30 before. A wheel step away zooms in by 0.05 (120 / 2400).
    void clickAndWheelMove()
    {
        E2E_AFTER(walk, "rightKeyPans");
        settle();
        if (QTest::currentTestFailed()) {
            return;
        }
        const std::size_t before = commands("relativeMoveCamera").size();
        QJsonObject move;
        QVERIFY2(moveUntilSent([&] { return click(cameraWindow(), QPointF(0.75, 0.5)); },
                               "relativeMoveCamera", before, &move),
                 "the click moved nothing");
        const double pan = move.value("pan").toDouble();
        QVERIFY2(pan > 5 && pan < 15, qPrintable(QString::number(pan)));
        cameraPan += pan;
        QCOMPARE(move.value("tilt").toDouble(), 0.0);
        QCOMPARE(move.value("zoom").toDouble(), 0.0);
        QVERIFY2(waitForTitle(titleAt(cameraPan, 0)), qPrintable(cameraTitle));
        QVERIFY(waitForCameraGrab("click", [](const QImage&) { return true; }));

        settle();
        if (QTest::currentTestFailed()) {
            return;
        }
        const std::size_t zoomed = commands("relativeMoveCamera").size();
        const QImage image = x.grab(cameraWindow());
        QVERIFY2(moveUntilSent(
                     [&] {
                         return x.wheel(cameraWindow(),
                                        QPoint(image.width() / 2, image.height() / 2), true, 1);
                     },
                     "relativeMoveCamera", zoomed, &move),
                 "the wheel moved nothing");
        QCOMPARE(move.value("pan").toDouble(), 0.0);
        QCOMPARE(move.value("tilt").toDouble(), 0.0);
        QCOMPARE(move.value("zoom").toDouble(), 0.05);
        QVERIFY(waitForCameraGrab("wheel", [](const QImage&) { return true; }));
    }

    // Ctrl+W closes the window.
    void ctrlWCloses()
    {
        E2E_AFTER(walk, "cameraWindowPlays");
        const Window window = cameraWindow();
        QVERIFY(window);
        QVERIFY(x.focus(window));
        x.chord(XK_Control_L, XK_w);
        QVERIFY2(waitFor(STEP_TIMEOUT_MS, [&] { return cameraWindow() == 0; }),
                 "Ctrl+W left the camera window open");
    }

    // A new window plays again, titled by where the camera is now.
    void newWindowPlaysAgain()
    {
        E2E_AFTER(walk, "ctrlWCloses");
        openCameraWindow("reopened", cameraPan);
    }

    // Moved off the settings panel's buttons, the window shows its bottom
    // bar once configuration mode starts: "Set", "Go" and "Open".
    void bottomBarInConfigurationMode()
    {
        E2E_AFTER(walk, "newWindowPlaysAgain");
        QVERIFY(x.move(cameraWindow(), QPoint(20, 300)));
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(waitForCameraGrab("bottom_bar",
                                   [&](const QImage& image) {
                                       bottomBar = buttonsAlong(
                                           image, image.height() - BOTTOM_BAR_HEIGHT + 3,
                                           BOTTOM_BAR_BUTTON);
                                       return bottomBar.size() == 3;
                                   }),
                 qPrintable(QStringLiteral("%1 buttons in the bottom bar").arg(bottomBar.size())));
    }

    // "Open" grows the window by the manual panel; its +5 pans by 5, and
    // "Go" sends the camera home (where it started).
    void manualPanelAndHome()
    {
        E2E_AFTER(walk, "bottomBarInConfigurationMode");
        QVERIFY(bottomBar.size() == 3);
        const QPoint open = bottomBar[2];
        QVERIFY(x.click(cameraWindow(), open));
        cameraSize.rheight() += 2 * PANEL_ROW_HEIGHT;
        std::vector<QPoint> panRow;
        QVERIFY2(waitForCameraGrab("panel_open",
                                   [&](const QImage& image) {
                                       panRow =
                                           buttonsAlong(image, image.height() - BOTTOM_BAR_HEIGHT -
                                                                   2 * PANEL_ROW_HEIGHT + 3);
                                       return panRow.size() == 4;
                                   }),
                 "\"Open\" did not grow the window by the manual panel");
        // -5, -2, +5, +2.
        settle();
        if (QTest::currentTestFailed()) {
            return;
        }
        const std::size_t before = commands("relativeMoveCamera").size();
        QJsonObject move;
        QVERIFY2(moveUntilSent([&] { return x.click(cameraWindow(), panRow[2]); },
                               "relativeMoveCamera", before, &move),
                 "+5 moved nothing");
        QCOMPARE(move.value("pan").toDouble(), 5.0);
        QCOMPARE(move.value("tilt").toDouble(), 0.0);
        cameraPan += 5;
        QVERIFY2(waitForTitle(titleAt(cameraPan, 0)), qPrintable(cameraTitle));
        QVERIFY(waitForCameraGrab("plus_five", [](const QImage&) { return true; }));

        // "Go" within half a second of the request before is dropped without
        // a word: clicked until the server is asked, a second trip home
        // changes nothing.
        settle();
        if (QTest::currentTestFailed()) {
            return;
        }
        const std::size_t home = commands("gotoCameraHomePos").size();
        QVERIFY2(e2e::clickUntil(
                     STEP_TIMEOUT_MS,
                     [&] {
                         x.click(
                             cameraWindow(),
                             QPoint(bottomBar[1].x(), cameraSize.height() - BOTTOM_BAR_HEIGHT + 3));
                     },
                     [&] { return commands("gotoCameraHomePos").size() > home; }),
                 "\"Go\" sent nothing");
        QVERIFY(waitForCommand("gotoCameraHomePos", home, &move));
        QCOMPARE(move.value("ip").toString(), QString::fromLatin1(GATE.ip));
        QVERIFY2(waitForTitle(titleAt(0, 0)), qPrintable(cameraTitle));
        QVERIFY(waitForCameraGrab("home", [](const QImage&) { return true; }));
    }

    // The camera ends while its window plays: the video is no longer
    // "Playing" as soon as its stream ends (Buffering: the picture shown is
    // the last one), reports the camera that refuses while it is away
    // (Error, with the reason), and plays again, unasked, once the camera is
    // back on its port. Read in the video states the window logs.
    void endedCameraLeavesPlayingAndReturns()
    {
        E2E_AFTER(walk, "newWindowPlaysAgain");
        QVERIFY(cameraWindow());
        // The camera goes while the window plays: a busy client may still be
        // opening the stream again after the last step's move. The wait's
        // start goes with a failure, to be read against the client's times.
        const QString waitStarted = QTime::currentTime().toString(Qt::ISODate);
        QVERIFY2(waitFor(
                     STEP_TIMEOUT_MS,
                     [&] {
                         readClient();
                         const QByteArray state = "VideoOutput STATE ";
                         const int last = clientOutput.lastIndexOf(state);
                         return last >= 0 &&
                                clientOutput.mid(last + state.size()).startsWith("PLAYING");
                     },
                     100),
                 qPrintable(QStringLiteral("not playing since %1; %2")
                                .arg(waitStarted, clientSaid("VideoOutput"))));
        readClient();
        const int before = clientOutput.size();
        QElapsedTimer timer;
        timer.start();
        // A failure shows when the camera ended against what the capture
        // thread ("Video stream of …") and the window said.
        const QString ended = QTime::currentTime().toString(Qt::ISODateWithMs);
        const auto endedAndSaid = [&] {
            return QStringLiteral("camera ended at %1; %2").arg(ended, clientSaid("Video"));
        };
        const QString killed = e2e::killProgram(camera);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        const int buffering = waitForClient("VideoOutput STATE BUFFERING", before);
        QVERIFY2(buffering >= 0, qPrintable(endedAndSaid()));
        const qint64 leftPlaying = timer.elapsed();
        const int error = waitForClient("VideoOutput STATE ERROR", buffering);
        QVERIFY2(error >= 0, qPrintable(endedAndSaid()));
        QVERIFY2(clientOutput.indexOf("VideoOutput STATE PLAYING", before) < 0,
                 qPrintable(clientSaid("VideoOutput")));
        QVERIFY2(clientOutput.indexOf(QByteArray("Video stream of ") + GATE.ip +
                                          " does not open: Connection refused",
                                      before) >= 0,
                 qPrintable(clientSaid("Video stream")));

        readClient();
        const int away = clientOutput.size();
        timer.restart();
        startCamera();
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitForClient("VideoOutput STATE PLAYING", away) >= 0,
                 qPrintable(clientSaid("VideoOutput")));
        qInfo("left Playing %lld ms after the camera ended; playing again %lld ms after it "
              "came back",
              leftPlaying, timer.elapsed());
        QVERIFY(waitForCameraGrab("back", [](const QImage&) { return true; }));
    }

    // The window's debug lines, the video's among them, never carry the
    // camera's password, plain or in a video address.
    void passwordStaysOutOfTheOutput()
    {
        E2E_AFTER(walk, "cameraWindowPlays");
        grab();
        QVERIFY2(clientOutput.contains("[debug]"), "no debug lines in the client's output");
        const QByteArray password(GATE.password);
        for (const QByteArray& secret : {password, password.toPercentEncoding()}) {
            QVERIFY2(!clientOutput.contains(secret), secret.constData());
        }
    }
};

} // namespace ptz_camera_e2e_test

#define main tavrix_qtest_PtzCameraE2eTest
QTEST_MAIN(ptz_camera_e2e_test::PtzCameraE2eTest)
#undef main
#include "PtzCameraE2eTest.moc"
