// Soak of an operator's session through connection changes, for faults that
// show only now and then (an entity or component of the 3-D scene used after
// it was freed, or touched off the GUI thread, while a server comes and
// goes). Two simulated servers run at once: the default site on 127.0.0.1
// and the "view" site (two lidars, a PTZ camera, a zone, tracks) on
// 127.0.0.2, each with its data stream and its security endpoint on 8080 of
// its own address. tavrix_ui -multi starts with both in its server list and
// reconnects by itself to the last one, the default site. Every cycle then:
//
//   - switches to the other site through the server list;
//   - enters configuration mode, switches the clouds between split (a colour
//     per lidar), hidden and fused, and opens the colour panel;
//   - leaves configuration mode;
//   - on the "view" site clicks the sensor buttons (a lidar's details, the
//     camera's button) and the sensor-health and world-axis buttons;
//   - kills the site's server and starts it again on the same ports;
//   - closes the client and starts it again, so that it reconnects to the
//     last server by itself.
//
// The client runs under the sanitizers of the build: a use after free ends
// it with a report, which the test prints. TAVRIX_SOAK_CYCLES sets the
// number of cycles (1 when unset, as in the test command); README gives the long run.

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace session_soak_e2e_test {
namespace {

using e2e::keepForInspection;
using e2e::sameColour;
using e2e::waitFor;
using e2e::XDisplay;
using namespace e2e::view;

constexpr quint16 HTTP_PORT = 8080;
constexpr int START_TIMEOUT_MS = 120000;
constexpr int STEP_TIMEOUT_MS = 30000;

// Where things are in the 1440 x 830 window.
const QPoint SERVER_AREA(175, BAR_TOP + 30);
// The server pop-up opens above the server area: a 45 high title bar in
// this colour, then the list's 40 high rows, sorted by name ("demo", then
// "view").
const QRgb HEADER = qRgb(0x34, 0x55, 0x68);
const QPoint SETTINGS_BUTTON(WINDOW_WIDTH - 25, BAR_TOP + 30);
// CONFIRM of the configuration mode page (below the side panel's 40 pixels
// high tab strip), and EXIT CONFIGURATION in the bar.
const QPoint CONFIRM(1349, 327);
const QPoint EXIT_CONFIGURATION(WINDOW_WIDTH - 98 - 10 - 167 / 2, BAR_TOP + 30);
// A spot of the top bar that does nothing: pointer rest, pop-up closing.
const QPoint IDLE(WINDOW_WIDTH / 2, 30);

// One simulated server: its site, address and command port, restarted on the
// same ports.
struct Site
{
    QString name;
    QString scenario;
    QString address;
    quint16 commandPort = 0;
    QStringList extra;
    std::unique_ptr<QProcess> process;
    QByteArray output;

    bool start(QString* error)
    {
        process = std::make_unique<ChildProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        output.clear();
        e2e::startSimServer(*process, QStringList{"--address", address, "--command-port",
                                                  QString::number(commandPort), "--http-port",
                                                  QString::number(HTTP_PORT), "--scenario",
                                                  scenario, "--log-requests"} +
                                          extra);
        if (!process->waitForStarted(STEP_TIMEOUT_MS) ||
            !said("command server ", START_TIMEOUT_MS)) {
            *error = QStringLiteral("the %1 server did not start: %2")
                         .arg(name, QString::fromLocal8Bit(output));
            return false;
        }
        return true;
    }

    void kill()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(STEP_TIMEOUT_MS);
        }
    }

    void read()
    {
        if (process) {
            process->waitForReadyRead(10);
            output += process->readAll();
        }
    }

    // Whether the server printed text since the last forget().
    bool said(const QByteArray& text, int timeoutMs)
    {
        return waitFor(
                   timeoutMs,
                   [&] {
                       read();
                       return output.contains(text) || process->state() != QProcess::Running;
                   },
                   50) &&
               output.contains(text);
    }

    void forget()
    {
        read();
        output.clear();
    }
};

} // namespace

class SessionSoakE2eTest : public QObject
{
    Q_OBJECT

private:
    XDisplay x;
    QTemporaryDir downloads;
    Site sites[2];
    std::unique_ptr<QProcess> client;
    QByteArray clientOutput;
    Window window = 0;
    int current = 0; // the site connected to
    int cycles = 1;
    bool failed = false;

    QImage grab() { return e2e::grabClient(x, window, client.get()); }

    bool click(QPoint point)
    {
        const bool done = x.click(window, point);
        x.moveTo(window, IDLE);
        return done;
    }

    // What the client wrote, its sanitizer's report included, when it ended.
    QString clientEnd()
    {
        const bool running = clientRunning();
        const QString text = QString::fromLocal8Bit(clientOutput);
        if (running) {
            return QStringLiteral(
                       "the client runs (window 0x%1 grabbed last; %2); its output ends:\n%3")
                .arg(window, 0, 16)
                .arg(x.describeWindowsOf(client->processId()), text.right(2000));
        }
        // A sanitizer's report with its template names runs long: all of it
        // goes to a file beside the grabs.
        QFile file(QDir::current().filePath(QStringLiteral("e2e_soak_client_output.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(clientOutput);
        }
        return QStringLiteral("the client ended (status %1, code %2; its output kept in %3):\n%4")
            .arg(int(client->exitStatus()))
            .arg(client->exitCode())
            .arg(file.fileName(), text.right(12000));
    }

    // Where every thread of a client that runs but fails a step stands, kept
    // as a file beside the grabs (gdb, when installed).
    void keepClientStacks()
    {
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"), {"-p", QString::number(client->processId()), "-batch",
                                          "-ex", "thread apply all bt 30"});
        if (!gdb.waitForStarted(STEP_TIMEOUT_MS)) {
            return;
        }
        gdb.waitForFinished(120000);
        QFile file(QDir::current().filePath(QStringLiteral("e2e_soak_client_stacks.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(gdb.readAll());
            qInfo() << "the client's threads kept in" << file.fileName();
        }
    }

    bool clientRunning()
    {
        // Without an event loop QProcess notices the end of its process only
        // in a wait: an ended client would otherwise count as running.
        client->waitForFinished(0);
        clientOutput += client->readAll();
        // Keep the tail only: a long soak logs a lot.
        if (clientOutput.size() > 1 << 20) {
            clientOutput = clientOutput.right(1 << 19);
        }
        return client->state() == QProcess::Running;
    }

    // Waits for a grab that passes check while the client runs; the grab is
    // kept for a look when it never does.
    bool waitForGrab(const QString& step, int timeoutMs,
                     const std::function<bool(const QImage&)>& check)
    {
        const bool seen =
            e2e::waitForGrab([this] { return grab(); }, QSize(WINDOW_WIDTH, WINDOW_HEIGHT),
                             timeoutMs, 100, check, QStringLiteral("e2e_soak_%1.png").arg(step),
                             nullptr, [this] { return !clientRunning(); });
        return seen && clientRunning();
    }

    // Whether the site's server saw the request, while the client runs.
    bool serverSaw(Site& site, const QByteArray& request, int timeoutMs = STEP_TIMEOUT_MS)
    {
        bool seen = false;
        waitFor(
            timeoutMs,
            [&] {
                site.read();
                seen = site.output.contains(request);
                return seen || !clientRunning();
            },
            50);
        return seen && clientRunning();
    }

    void startClient()
    {
        client = std::make_unique<ChildProcess>();
        client->setProcessChannelMode(QProcess::MergedChannels);
        clientOutput.clear();
        const QString failure = e2e::startClient(*client, x, downloads.path() + QLatin1Char('/'),
                                                 window, START_TIMEOUT_MS);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void closeClient()
    {
        QVERIFY2(clientRunning(), qPrintable(clientEnd()));
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             if (x.requestClose(window)) {
                                 return true;
                             }
                             window = x.windowOf(client->processId());
                             return client->state() != QProcess::Running;
                         }),
                 "the window vanished with the process running");
        QVERIFY2(client->waitForFinished(e2e::PROGRAM_END_TIMEOUT_MS),
                 "the client did not end when closed");
        QVERIFY2(client->exitStatus() == QProcess::NormalExit && client->exitCode() == 0,
                 qPrintable(clientEnd()));
    }

    // The clouds of a site show in the view: many drawn pixels away from
    // the bars.
    static bool cloudShown(const QImage& image)
    {
        return count(image, VIEW.area.adjusted(0, 40, 0, -40), [](QRgb pixel) {
                   const QColor colour = QColor::fromRgb(pixel);
                   return colour.hsvSaturation() >= 90 && colour.value() >= 90;
               }) >= 2000;
    }

    // How far the server area's text reaches: "No Server Selected" well
    // past a site's short name.
    static int serverTextEnd(const QImage& image)
    {
        const QRgb background = image.pixel(175, BAR_TOP + 3);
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
    static bool disconnectedShown(const QImage& image) { return serverTextEnd(image) > 150; }
    static bool siteNameShown(const QImage& image)
    {
        const int end = serverTextEnd(image);
        return end > 0 && end < 120;
    }

    // Closes pop-ups left open: a press on an idle spot until the view shows
    // again under the server area's pop-up.
    void closePopups()
    {
        for (int i = 0; i < 3; ++i) {
            click(IDLE);
        }
    }

    void switchToTheOtherSite() { switchSite(1 - current); }

    // The server list: the other site's row, then the site's clouds.
    void switchSite(int to)
    {
        closePopups();
        sites[to].forget();
        QVERIFY2(click(SERVER_AREA), qPrintable(clientEnd()));
        QVERIFY2(waitForGrab("server_list", STEP_TIMEOUT_MS,
                             [](const QImage& image) {
                                 return !sameColour(image.pixel(175, BAR_TOP - 80),
                                                    image.pixel(WINDOW_WIDTH / 2, BAR_TOP - 80), 3);
                             }),
                 qPrintable(clientEnd()));
        // The pop-up keeps its page: after a connection it shows the status
        // page, whose OK (centred, 169 above the bar) leads back to the
        // list; on the list that spot is empty.
        QVERIFY2(x.click(window, QPoint(175, BAR_TOP - 169)), qPrintable(clientEnd()));
        // The list page: "demo" and "view" in rows of 40 under the title bar,
        // found by its colour (its height follows the page shown).
        int rowsTop = 0;
        QVERIFY2(waitForGrab("server_rows", STEP_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 rowsTop = 0;
                                 for (int y = 80; y < BAR_TOP - 100 && rowsTop == 0; ++y) {
                                     if (sameColour(image.pixel(300, y), HEADER, 6) &&
                                         sameColour(image.pixel(300, y + 40), HEADER, 6) &&
                                         !sameColour(image.pixel(300, y + 50), HEADER, 6)) {
                                         rowsTop = y + 45;
                                     }
                                 }
                                 // Two rows, each with its server icon.
                                 return rowsTop > 0 &&
                                        !sameColour(image.pixel(33, rowsTop + 20),
                                                    image.pixel(150, rowsTop + 10), 30) &&
                                        !sameColour(image.pixel(33, rowsTop + 60),
                                                    image.pixel(150, rowsTop + 50), 30);
                             }),
                 qPrintable(clientEnd()));
        QVERIFY2(click(QPoint(150, rowsTop + 40 * to + 20)), qPrintable(clientEnd()));
        QVERIFY2(serverSaw(sites[to], "request GetServerState"),
                 qPrintable(QStringLiteral("%1 was never asked for its state; %2")
                                .arg(sites[to].name, clientEnd())));
        current = to;
        closePopups();
        QVERIFY2(
            waitForGrab(QStringLiteral("site_%1").arg(sites[to].name), STEP_TIMEOUT_MS,
                        &cloudShown),
            qPrintable(QStringLiteral("no clouds of %1; %2").arg(sites[to].name, clientEnd())));
    }

    void enterConfigurationMode()
    {
        QVERIFY(click(SETTINGS_BUTTON));
        QVERIFY2(waitForGrab("settings", STEP_TIMEOUT_MS,
                             [](const QImage& image) {
                                 return !sameColour(image.pixel(1170, 320), qRgb(0, 0, 0), 20);
                             }),
                 qPrintable(clientEnd()));
        // CONFIRM until the server is asked: a click on the panel while it
        // still opens is lost. A busy client can take seconds to act on a
        // click, and a second CONFIRM while the first request waits is a
        // second request: CONFIRM again only after ten.
        Site& site = sites[current];
        site.read();
        const QByteArray switchRequest = "request SwitchToConfigMode";
        const int asked = site.output.count(switchRequest);
        const bool switchAsked = waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                click(CONFIRM);
                return waitFor(
                    10000,
                    [&] {
                        site.read();
                        return site.output.count(switchRequest) > asked || !clientRunning();
                    },
                    50);
            },
            0);
        QVERIFY2(switchAsked && clientRunning(),
                 qPrintable(QStringLiteral("CONFIRM did not ask %1 for configuration mode; %2")
                                .arg(site.name, clientEnd())));
        QVERIFY2(waitForGrab("configuration_mode", STEP_TIMEOUT_MS, &exitConfigurationShown),
                 qPrintable(clientEnd()));
        // The panel closes with the settings button; the bar keeps EXIT
        // CONFIGURATION.
        QVERIFY(click(SETTINGS_BUTTON));
    }

    // A click can land on a pop-up still closing after closePopups, and is
    // then lost: clicked again while the button shows. In monitor mode the
    // button's place is bare bar, where a click does nothing.
    void leaveConfigurationMode()
    {
        closePopups();
        const bool left = waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                return click(EXIT_CONFIGURATION) &&
                       waitForGrab("monitor_mode", 5000, [](const QImage& image) {
                           return !exitConfigurationShown(image);
                       });
            },
            0);
        QVERIFY2(left && clientRunning(), qPrintable(clientEnd()));
    }

    // The view control bar's buttons, inline in the bottom bar or in the
    // floating bar above it (narrow room, as in configuration mode): their
    // centres and the row they stand in.
    static bool controlButtons(const QImage& image, std::vector<int>* centres, int* row)
    {
        const int floatingRow = BAR_TOP - 10 - 27;
        for (const int y : {BAR_TOP + BAR_HEIGHT / 2, floatingRow}) {
            const auto groups = drawnColumnGroups(image, QRect(0, y - 10, WINDOW_WIDTH - 300, 20));
            std::vector<int> buttons;
            for (const auto& group : groups) {
                const int width = group.second - group.first + 1;
                // Square 34-pixel buttons, not captions, fields or the view.
                if (width >= 24 && width <= 40 &&
                    sameColour(image.pixel(group.first - 3, y), BAR, 3)) {
                    buttons.push_back((group.first + group.second) / 2);
                }
            }
            if (buttons.size() >= 6) {
                *centres = buttons;
                *row = y;
                return true;
            }
        }
        return false;
    }

    // The control bar's point-cloud popup: the clouds split by lidar (each
    // in its colour), hidden, fused and split again, and the colour panel
    // opened and closed.
    void changeColoursAndVisibility()
    {
        std::vector<int> buttons;
        int row = 0;
        QVERIFY2(
            waitForGrab("control_bar", STEP_TIMEOUT_MS,
                        [&](const QImage& image) { return controlButtons(image, &buttons, &row); }),
            qPrintable(clientEnd()));
        const QPoint cloudButton(buttons[5], row);
        // The popup stands over the button: No Cloud, Pick Color, Split,
        // Combined, 34 each from its top.
        const int popupTop = row - 17 - 138;
        const auto choice = [&](int index) {
            return QPoint(cloudButton.x(), popupTop + 34 * index + 17);
        };
        for (const int index : {2, 0, 3, 2, 1}) {
            QVERIFY(click(cloudButton));
            QVERIFY(click(choice(index)));
            QVERIFY2(clientRunning(), qPrintable(clientEnd()));
        }
        closePopups();
        QVERIFY2(clientRunning(), qPrintable(clientEnd()));
    }

    // The view site's sensor buttons and the control bar's sensor-health and
    // world-axis buttons, each twice (on and off again).
    void clickSensorButtons()
    {
        if (sites[current].scenario != QLatin1String("view")) {
            return;
        }
        for (const site::Sensor& sensor : site::SENSORS) {
            QVERIFY(click(VIEW.toScreen(sensor.x, sensor.y)));
            closePopups();
        }
        std::vector<int> buttons;
        int row = 0;
        QVERIFY2(
            waitForGrab("sensor_buttons", STEP_TIMEOUT_MS,
                        [&](const QImage& image) { return controlButtons(image, &buttons, &row); }),
            qPrintable(clientEnd()));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(click(QPoint(buttons[1], row)));
            QVERIFY(click(QPoint(buttons[0], row)));
        }
        QVERIFY2(clientRunning(), qPrintable(clientEnd()));
    }

    // The site's server goes (killed) and comes back on the same ports; the
    // client reconnects by itself.
    void killAndRestartServer()
    {
        Site& site = sites[current];
        site.kill();
        // The client notices and clears its view before the server returns.
        QVERIFY2(waitForGrab(QStringLiteral("killed_%1").arg(site.name), STEP_TIMEOUT_MS,
                             &disconnectedShown),
                 qPrintable(clientEnd()));
        QString error;
        QVERIFY2(site.start(&error), qPrintable(error));
        // The client connects again by itself: the site's name comes back in
        // the server area (the status pop-up that the loss opened closes on
        // a press outside it).
        QVERIFY2(waitForGrab(QStringLiteral("back_%1").arg(site.name), START_TIMEOUT_MS,
                             [&](const QImage& image) {
                                 if (siteNameShown(image)) {
                                     return true;
                                 }
                                 x.click(window, IDLE);
                                 return false;
                             }),
                 qPrintable(QStringLiteral("no reconnection to %1; it was asked: %2; %3")
                                .arg(site.name, QString::fromLocal8Bit(site.output.right(600)),
                                     clientEnd())));
        closePopups();
    }

    void writeUserSettings()
    {
        QSettings settings(downloads.filePath("tavrix_client_settings.ini"), QSettings::IniFormat);
        for (const Site& site : sites) {
            settings.setValue(QStringLiteral("SERVERINFO/%1/ServerIP").arg(site.name),
                              site.address);
            settings.setValue(QStringLiteral("SERVERINFO/%1/ServerPort").arg(site.name),
                              QString::number(site.commandPort));
        }
        // The default site was the last one: the client goes back to it.
        settings.setValue("ServerConnectedOrder", QStringList{sites[1].name, sites[0].name});
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

private Q_SLOTS:
    void initTestCase()
    {
        e2e::checkSimTestPrerequisites(x, downloads);
        if (QTest::currentTestFailed()) {
            return;
        }
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("TAVRIX_SOAK_CYCLES", &ok);
        cycles = ok && asked > 0 ? asked : 1;
        QVERIFY(e2e::keepUserDataWhenAsked(downloads));

        sites[0].name = "demo";
        sites[0].scenario = "demo";
        sites[0].address = "127.0.0.1";
        // The default site with four lidars, lighter than the README's.
        sites[0].extra = QStringList{"--sensors", "4", "--rows", "16", "--columns", "360"};
        sites[1].name = "view";
        sites[1].scenario = "view";
        sites[1].address = "127.0.0.2";
        for (Site& site : sites) {
            const QHostAddress address(site.address);
            QVERIFY2(e2e::portFree(HTTP_PORT, address),
                     qPrintable(QStringLiteral("port %1 of %2 is taken by another program")
                                    .arg(HTTP_PORT)
                                    .arg(site.address)));
            site.commandPort = e2e::freePort(address);
            QVERIFY2(site.commandPort != 0,
                     qPrintable(QStringLiteral("no free port on %1").arg(site.address)));
            QString error;
            QVERIFY2(site.start(&error), qPrintable(error));
        }
        writeUserSettings();
        startClient();
        // Back to the default site by itself.
        QVERIFY2(serverSaw(sites[0], "request GetServerState", START_TIMEOUT_MS),
                 qPrintable(clientEnd()));
        QVERIFY2(waitForGrab("start", START_TIMEOUT_MS, &cloudShown), qPrintable(clientEnd()));
    }

    void cleanupTestCase()
    {
        QString end;
        if (client && client->state() != QProcess::NotRunning) {
            end = e2e::stopClient(*client, x, window, STEP_TIMEOUT_MS);
        }
        for (Site& site : sites) {
            site.kill();
        }
        QVERIFY2(end.isEmpty(), qPrintable(end));
    }

    // One row per cycle: each has the test function's time limit to itself.
    void sessionsThroughConnectionChanges_data()
    {
        QTest::addColumn<int>("cycle");
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            QTest::addRow("cycle %d", cycle) << cycle;
        }
    }

    void sessionsThroughConnectionChanges()
    {
        QFETCH(int, cycle);
        // An earlier cycle that failed left the window in an unknown state.
        QVERIFY2(!failed, "an earlier cycle failed");
        failed = true;
        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < 2; ++step) {
            // A failed step ends the cycle: what follows would act on a
            // window in an unknown state.
            for (void (SessionSoakE2eTest::*action)() :
                 {&SessionSoakE2eTest::switchToTheOtherSite,
                  &SessionSoakE2eTest::enterConfigurationMode,
                  &SessionSoakE2eTest::changeColoursAndVisibility,
                  &SessionSoakE2eTest::leaveConfigurationMode,
                  &SessionSoakE2eTest::clickSensorButtons,
                  &SessionSoakE2eTest::killAndRestartServer}) {
                (this->*action)();
                if (QTest::currentTestFailed()) {
                    if (clientRunning()) {
                        keepClientStacks();
                    }
                    return;
                }
            }
        }
        // Closed and started again: back to the last server by itself.
        closeClient();
        if (QTest::currentTestFailed()) {
            return;
        }
        startClient();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("restarted", START_TIMEOUT_MS, &cloudShown), qPrintable(clientEnd()));
        failed = false;
        qInfo() << "cycle" << cycle << "of" << cycles << "took" << clock.elapsed() / 1000 << "s";
    }
};

} // namespace session_soak_e2e_test

int tavrix_qtest_SessionSoakE2eTest(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // QtTest's watchdog limits a test function with all its rows, here all
    // the cycles: give it ten minutes a cycle (a cycle took up to six on
    // two cores at a load of 40) unless a limit is set.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        const int cycles = std::max(1, qEnvironmentVariableIntValue("TAVRIX_SOAK_CYCLES"));
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(60000 + cycles * 600000));
    }
    session_soak_e2e_test::SessionSoakE2eTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "SessionSoakE2eTest.moc"
