// One operator session of the screen end-to-end tests: the simulated server
// plays a site on the ports an address alone reaches (commands on 17177,
// HTTP on 8080) and logs the requests it gets; tavrix_ui -multi knows it as
// the last server and connects by itself. A test class holds one session,
// calls start() and stop() from its initTestCase and cleanupTestCase, and
// keeps only its own steps.
#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "X11Session.h"

namespace e2e {

namespace view {
// The settings side panel: 300 wide at the window's right between the bars,
// its tab strip 40 high on top, the tab's page below.
inline constexpr int PANEL_LEFT = WINDOW_WIDTH - 300;
inline constexpr int PAGE_TOP = BAR_HEIGHT + 40;

// The tabs of configuration mode, all in view at the panel's width, each
// narrowed to its title: "Profile", "Server", "Zones/Lines", "Sensor", "PTZ"
// and "Rules", 46, 48, 78, 50, 35 and 43 wide.
enum class Tab { Profile, Server, Zones, Sensor, Ptz, Rules };
inline QPoint configurationTab(Tab tab)
{
    constexpr int centres[] = {23, 70, 133, 197, 239, 278};
    return QPoint(PANEL_LEFT + centres[int(tab)], BAR_HEIGHT + 20);
}

// The vertical centres of the runs of a colour down the page's column probeX
// that are about one row high or more: a run of n rows gives n centres.
inline std::vector<int> rowCentres(const QImage& image, QRgb colour, int rowHeight,
                                   int probeX = PANEL_LEFT + 2)
{
    std::vector<int> centres;
    const auto runs = runsWhere(
        PAGE_TOP, BAR_TOP, 1, [&](int y) { return sameColour(image.pixel(probeX, y), colour, 3); });
    for (const auto& [top, bottom] : runs) {
        const int rows = (bottom + 1 - top + rowHeight / 2) / rowHeight;
        for (int i = 0; i < rows; ++i) {
            centres.push_back(top + rowHeight / 2 + i * rowHeight);
        }
    }
    return centres;
}
} // namespace view

class SimSession
{
public:
    static constexpr quint16 COMMAND_PORT = 17177;
    static constexpr quint16 HTTP_PORT = 8080;
    static constexpr int START_TIMEOUT_MS = 120000;
    static constexpr int STEP_TIMEOUT_MS = 30000;

    // Grabs are kept for inspection as "<grabPrefix>_<step>.png".
    explicit SimSession(QString grabPrefix) : grabPrefix_(std::move(grabPrefix)) {}

    XDisplay x;
    QTemporaryDir downloads;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> client;
    Window window = 0;
    FreedBlocks freedBlocks = FreedBlocks::Filled;
    // Everything the server printed since the test last cleared it.
    QByteArray serverOutput;
    // Everything the client printed so far, read with every grab so that it
    // never waits on a full pipe.
    QByteArray clientOutput;

    // Starts the server with the arguments (the site, flags) on the default
    // ports with its request log, then the client, and waits until the server
    // logs clientReady: by default the client's question for the zones, which
    // a secured server hears only after a login. Fails the calling test
    // function on any step.
    void start(const QStringList& serverArguments = {"--scenario", "demo"},
               const QByteArray& clientReady = "request GetZones")
    {
        startServer(serverArguments);
        if (QTest::currentTestFailed()) {
            return;
        }
        client = std::make_unique<ChildProcess>();
        startClient(clientReady);
    }

    // The first half of start(): the server, and the user's settings written.
    // For a test that prepares more before it starts the client.
    void startServer(const QStringList& serverArguments)
    {
        prepareSimTest(x, downloads, {COMMAND_PORT, HTTP_PORT});
        if (QTest::currentTestFailed()) {
            return;
        }
        server = std::make_unique<ChildProcess>();
        startSimServer(*server, serverCommandLine(serverArguments));
        QVERIFY(server->waitForStarted(STEP_TIMEOUT_MS));
        QVERIFY2(serverSaid("command server ", START_TIMEOUT_MS),
                 qPrintable(QStringLiteral("the simulated server did not start: %1")
                                .arg(QString::fromLocal8Bit(server->readAllStandardError()))));
        writeUserSettings();
    }

    // Debug lines on the client's console too, where a secret would show:
    // for a test that reads clientOutput. Between startServer and the
    // client's start.
    void logDebugToConsole()
    {
        QFile properties(downloads.filePath("tavrix.client.logging.properties"));
        QVERIFY(properties.open(QIODevice::Append));
        properties.write("default=debug\nconsoleLogLevel=debug\n");
    }

    // The server's accounts file in the user data folder, one account a line
    // (name, type, password and maybe "disabled"); its path is accountsPath.
    void writeAccounts(const QString& lines)
    {
        QFile accounts(downloads.filePath("accounts.txt"));
        QVERIFY(accounts.open(QIODevice::WriteOnly));
        QVERIFY(accounts.write(lines.toUtf8()) == lines.toUtf8().size());
        accountsPath = accounts.fileName();
    }
    QString accountsPath;

    // start() for a test of the lidars' clouds that reads the client's
    // console: the clouds shown split by lidar, as the user last left them,
    // and debug lines on the console. With an empty clientReady it waits for
    // the client's window only: a secured server is asked nothing before a
    // login.
    void startWithSplitClouds(const QStringList& serverArguments,
                              const QByteArray& clientReady = "request GetZones")
    {
        startServer(serverArguments);
        if (QTest::currentTestFailed()) {
            return;
        }
        QSettings settings(downloads.filePath("tavrix_client_settings.ini"), QSettings::IniFormat);
        settings.setValue("VisualizerSettings/pointCloudButtonStatus", "CLOUD_SPLIT");
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        logDebugToConsole();
        if (QTest::currentTestFailed()) {
            return;
        }
        client = std::make_unique<ChildProcess>();
        if (clientReady.isEmpty()) {
            startClientWindow();
        } else {
            startClient(clientReady);
        }
    }

    // Starts the client (again) and waits until the server logs clientReady.
    void startClient(const QByteArray& clientReady = "request GetZones")
    {
        startClientWindow();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(serverSaid(clientReady, START_TIMEOUT_MS),
                 qPrintable("the server never logged " + clientReady));
    }

    // Starts the client (again) and waits for its window only: a secured
    // server is asked nothing before a login.
    void startClientWindow()
    {
        const QString failure = e2e::startClient(*client, x, downloads.path() + QLatin1Char('/'),
                                                 window, START_TIMEOUT_MS, freedBlocks);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // What the client wrote so far, in a file of the test's working folder
    // beside the kept grabs: a test failure's message is cut short. Its
    // path.
    QString keepClientOutput(const QString& name)
    {
        QFile log(QDir::current().filePath(name));
        if (log.open(QIODevice::WriteOnly)) {
            log.write(clientOutput);
        }
        return log.fileName();
    }

    // Closes the client and ends the server with SIGTERM, so that both run
    // their leak checks; fails the calling test function when either does
    // not end cleanly.
    void stop()
    {
        QString failure;
        if (client && client->state() != QProcess::NotRunning) {
            failure = e2e::stopClient(*client, x, window, STEP_TIMEOUT_MS);
        } else if (client &&
                   (client->exitStatus() != QProcess::NormalExit || client->exitCode() != 0)) {
            failure = QStringLiteral("the client ended by itself with status %1, exit code %2")
                          .arg(client->exitStatus())
                          .arg(client->exitCode());
        }
        if (!failure.isEmpty() && client) {
            // grab() keeps what the client wrote, its sanitizer report too.
            clientOutput += client->readAllStandardOutput();
            clientOutput += client->readAllStandardError();
            failure += QStringLiteral(" (its output in %1); it ended with:\n%2")
                           .arg(keepClientOutput(grabPrefix_ + "_client.log"),
                                QString::fromLocal8Bit(clientOutput.right(600)));
        }
        if (server && server->state() != QProcess::NotRunning) {
            server->terminate();
            if (!server->waitForFinished(PROGRAM_END_TIMEOUT_MS)) {
                server->kill();
                server->waitForFinished(STEP_TIMEOUT_MS);
            }
            if (server->exitStatus() != QProcess::NormalExit || server->exitCode() != 0) {
                failure += QStringLiteral("\nthe simulated server ended with exit code %1: %2")
                               .arg(server->exitCode())
                               .arg(QString::fromLocal8Bit(server->readAllStandardError()));
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    QImage grab()
    {
        if (client && client->state() == QProcess::Running) {
            client->waitForReadyRead(0);
            clientOutput += client->readAllStandardOutput();
            clientOutput += client->readAllStandardError();
        }
        return grabClient(x, window, client.get());
    }

    // Clicks, then moves the pointer off to the top bar so that no hover
    // colour stays in the next grab.
    bool click(QPoint point)
    {
        const bool done = x.click(window, point);
        x.moveTo(window, QPoint(view::WINDOW_WIDTH / 2, 30));
        return done;
    }

    bool serverSaid(const QByteArray& text, int timeoutMs = STEP_TIMEOUT_MS)
    {
        return waitForOutput(*server, serverOutput, text, timeoutMs, 50);
    }

    // Stops the server (an outage) if it still runs.
    void stopServer()
    {
        if (server->state() == QProcess::NotRunning) {
            return;
        }
        const QString killed = e2e::killProgram(*server);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
    }

    // The server started again on the same ports; its output from then on.
    void startServerAgain(const QStringList& arguments)
    {
        serverOutput.clear();
        server = std::make_unique<ChildProcess>();
        e2e::startSimServer(*server, serverCommandLine(arguments));
        QVERIFY(server->waitForStarted(STEP_TIMEOUT_MS));
        QVERIFY2(serverSaid("command server ", START_TIMEOUT_MS),
                 qPrintable(QStringLiteral("the simulated server did not start again: %1")
                                .arg(QString::fromLocal8Bit(server->readAllStandardError()))));
    }

    // Everything the server logged until it has been quiet for a while.
    void drainServer() { serverSaid(QByteArrayLiteral("\n\x01"), 1000); }

    // The request log's line of the last request that starts so (a method,
    // then maybe the start of its message).
    QByteArray lastRequest(const QByteArray& method) const
    {
        const QByteArray start = "request " + method + " ";
        const int at = serverOutput.lastIndexOf(start);
        if (at < 0) {
            return {};
        }
        const int end = serverOutput.indexOf('\n', at);
        return serverOutput.mid(at, end < 0 ? -1 : end - at);
    }

    // A step that ends the client's start (its first answer shown, its
    // first click taken) is given the start's limit: on a busy machine the
    // start's first frames hold the window up for longer than a step.
    bool waitForGrab(const QString& step, const std::function<bool(const QImage&)>& check,
                     int timeoutMs = STEP_TIMEOUT_MS)
    {
        return e2e::waitForGrab([this] { return grab(); },
                                QSize(view::WINDOW_WIDTH, view::WINDOW_HEIGHT), timeoutMs, 200,
                                check, QStringLiteral("%1_%2.png").arg(grabPrefix_, step));
    }

    // Fewer changed pixels of the panel than this between grabs: it stands
    // still (see e2e::waitForStill).
    static constexpr int STILL_PIXELS = 200;

    static QRect panelArea()
    {
        return QRect(QPoint(view::PANEL_LEFT, view::PAGE_TOP),
                     QPoint(view::WINDOW_WIDTH - 1, view::BAR_TOP - 1));
    }

    // Waits for region (the settings panel by default) to stand still.
    bool standsStill(const char* after, const QRect& region = panelArea())
    {
        if (!e2e::waitForStill(
                [this] { return grab(); }, QSize(view::WINDOW_WIDTH, view::WINDOW_HEIGHT), region,
                STEP_TIMEOUT_MS, QStringLiteral("%1_still.png").arg(grabPrefix_), STILL_PIXELS)) {
            qWarning() << "the window did not stand still after" << after;
            return false;
        }
        return true;
    }

    // Waits for the panel to differ from before, then to stand still for
    // three grabs in a row: the next click or key would otherwise reach
    // whatever still slides or opens under it.
    bool settled(const QImage& before, const char* after)
    {
        if (!waitForGrab("changed", [&](const QImage& image) {
                return e2e::changedPixels(before, image, panelArea()) > STILL_PIXELS;
            })) {
            qWarning() << "the panel did not change after" << after;
            return false;
        }
        return standsStill(after);
    }

    // Clicks, then waits for the panel to change and to stand still again.
    bool press(QPoint point)
    {
        const QImage before = grab();
        return click(point) && settled(before, "a click");
    }

    // Settings, then CONFIRM until the server is asked for configuration mode
    // (CONFIRM waits for the command connection); EXIT CONFIGURATION then
    // shows in the bottom bar. What went wrong, or nothing.
    QString enterConfigurationMode()
    {
        using namespace view;
        if (!click(QPoint(WINDOW_WIDTH - 25, BAR_TOP + 30)) ||
            !waitForGrab(
                "panel",
                [](const QImage& image) {
                    return !sameColour(image.pixel(PANEL_LEFT + 30, 320), qRgb(0, 0, 0), 20);
                },
                START_TIMEOUT_MS)) {
            return QStringLiteral("the settings panel did not open");
        }
        const QByteArray switchRequest = "request SwitchToConfigMode";
        const int asked = serverOutput.count(switchRequest);
        const bool switchAsked = clickUntil(
            START_TIMEOUT_MS, [&] { click(QPoint(1349, 327)); },
            [&] {
                server->waitForReadyRead(10);
                serverOutput += server->readAllStandardOutput();
                return serverOutput.count(switchRequest) > asked;
            });
        if (!switchAsked) {
            return QStringLiteral("CONFIRM did not ask the server for configuration mode");
        }
        if (!waitForGrab("configuration_mode", &exitConfigurationShown)) {
            return QStringLiteral("configuration mode did not start");
        }
        return {};
    }

private:
    // The default ports with the request log, and a stream of 4 ticks a
    // second: these tests are about screens, which see every cloud, object
    // list and health change at that rate too. At the demonstration site's 10,
    // drawing and sending the stream took two fifths of such a test's
    // processor time, taken from the tests beside it. A --rate among the
    // test's own arguments comes later and wins.
    QStringList serverCommandLine(const QStringList& arguments) const
    {
        return QStringList{"--command-port",
                           QString::number(COMMAND_PORT),
                           "--http-port",
                           QString::number(HTTP_PORT),
                           "--log-requests",
                           "--rate",
                           "4"} +
               arguments;
    }

    void writeUserSettings()
    {
        QSettings settings(downloads.filePath("tavrix_client_settings.ini"), QSettings::IniFormat);
        settings.setValue("SERVERINFO/sim/ServerIP", "127.0.0.1");
        settings.setValue("SERVERINFO/sim/ServerPort", QString::number(COMMAND_PORT));
        settings.setValue("ServerConnectedOrder", QStringList{"sim"});
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    QString grabPrefix_;
};

} // namespace e2e
