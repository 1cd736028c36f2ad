// The simulated server's data stream, run by hand:
//   tavrix_sim_stream --monitor-port 17178 --sensors 8 --rows 32 --columns 1800 --rate 10
// Prints the two ports it listens on and runs until interrupted; SIGUSR1
// pauses the stream. With --command-port it also runs the simulated command
// server, which reports the stream's ports in its server state and restarts
// together with the stream, playing the site --scenario names; SIGUSR2 then
// plays the recording that plays to its end.
#include "sim_stream/SimStreamServer.h"

#ifdef TAVRIX_SIM_WITH_COMMAND_SERVER
#include "sim_stream/SimDemoScene.h"
#include "sim_stream/SimSecurityLog.h"
#include "sim_stream/SimStreamBinding.h"
#include "sim_stream/SimViewScene.h"

#include <sim_server/SimDemoState.h>
#include <sim_server/SimHttpSecurity.h>
#include <sim_server/SimScenario.h>
#include <sim_server/SimServer.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <unistd.h>

using tavrix_sim::SimStreamServer;

namespace {

// Read end first, write end second. The pipe is at file scope because a signal handler receives
// nothing but the signal number and has to find the write end by itself.
int signalPipe[2] = {-1, -1};

// Only write() is safe in a signal handler: the event loop reads the pipe,
// one byte per signal, the signal's number.
void forwardSignal(int number)
{
    const char byte = static_cast<char>(number);
    // The result is kept in an unused variable because the handler has no way to act on a failed
    // write; the attribute keeps the compiler quiet about it.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM quit; SIGUSR1 runs pause, SIGUSR2 end (when given).
void handleSignals(QCoreApplication& app, const std::function<void()>& pause,
                   const std::function<void()>& end = {})
{
    // Without a pipe no handler is installed, so the signals keep their default action and SIGINT
    // still ends the program.
    if (::pipe(signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // The callbacks are captured by copy, since the caller passes temporaries that are gone once
    // this function returns. Whatever they refer to must live as long as the event loop runs.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, pause, end] {
        char byte = 0;
        // One byte is taken per activation. If two signals came close together, the second byte
        // keeps the pipe readable and the notifier fires again.
        if (::read(signalPipe[0], &byte, 1) != 1) {
            return;
        }
        if (byte == SIGUSR1) {
            pause();
        } else if (byte == SIGUSR2) {
            // Calling an empty std::function throws, so SIGUSR2 is ignored here when no end
            // callback was given.
            if (end) {
                end();
            }
        } else {
            app.quit();
        }
    });
    // Installed last, when the pipe and its notifier exist. A signal that arrives before the event
    // loop runs leaves its byte in the pipe and is handled once the loop starts.
    std::signal(SIGINT, forwardSignal);
    std::signal(SIGTERM, forwardSignal);
    std::signal(SIGUSR1, forwardSignal);
    std::signal(SIGUSR2, forwardSignal);
}

} // namespace

// Reads and checks the options, then runs one of two modes until the event loop ends. With
// --command-port, the command server, the HTTP endpoint and a stream on its own thread are linked
// together and the command server drives the stream. Without it, the stream server lives directly
// on this thread. The exit code is 2 for a rejected option and 1 for a failed start or restart.
int main(int argc, char* argv[])
{
    // Created before everything else that uses Qt: the parser reads its arguments, and the timers,
    // the notifier and the stream's sockets need its event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tavrix_sim_stream");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated data stream of the perception server: point clouds and tracked objects "
        "over TCP, plain or encrypted.");
    parser.addHelpOption();
    const QCommandLineOption address("address", "Address to listen on.", "ip", "127.0.0.1");
    const QCommandLineOption monitorPort("monitor-port", "Monitor port (0: a free one).", "port",
                                         "0");
    const QCommandLineOption configurePort("configure-port", "Configuration port (0: a free one).",
                                           "port", "0");
    const QCommandLineOption sensors(
        "sensors",
        "Clouds per tick, one per sensor (3); with --command-port, the lidars of the \"demo\" "
        "site (2), one cloud each.",
        "n", "3");
    const QCommandLineOption rows("rows", "Rings per cloud.", "n", "16");
    const QCommandLineOption columns("columns", "Points per ring.", "n", "360");
    const QCommandLineOption objects("objects", "Tracked objects per list.", "n", "5");
    const QCommandLineOption rate("rate", "Ticks per second.", "hz", "10");
    const QCommandLineOption seed("seed", "Seed of the content.", "n", "1");
    const QCommandLineOption level("zlib-level", "zlib compression level 0-9.", "n", "6");
    const QCommandLineOption token(
        "token",
        "Encrypt with this security token (64 hex digits); with --command-port, the token a "
        "login receives, and the stream is encrypted only while the server is secured with "
        "\"secureTcp\" on.",
        "hex");
    const QCommandLineOption dropEvery("drop-every", "Drop every data connection every s seconds.",
                                       "s", "0");
    const QCommandLineOption restartEvery(
        "restart-every", "Stop and restart the listeners every s seconds.", "s", "0");
    const QCommandLineOption commandPort(
        "command-port",
        "Also run the simulated command server on this port (0: a free one); it reports the "
        "stream's ports and restarts together with it.",
        "port");
    const QCommandLineOption httpPort(
        "http-port", "With --command-port: the HTTP security endpoint's port (0: a free one).",
        "port", "8080");
    const QCommandLineOption secured(
        "secured", "With --command-port: the HTTP security endpoint reports a secured server.");
    const QCommandLineOption scenario(
        "scenario",
        "With --command-port: the site played, \"demo\", \"view\" (two lidars and a PTZ camera "
        "around a zone, a person and a car, in a top view of the client; overrides --sensors, "
        "--rows, --columns and --objects) or \"ptz\" (the view site with two PTZ cameras at "
        "loopback addresses that move).",
        "name", "demo");
    const QCommandLineOption rtspPort(
        "rtsp-port", "With --scenario ptz: the port of the cameras' video addresses.", "port",
        QString::number(korvanta::tavrix::sim::ptz_site::DEFAULT_RTSP_PORT));
    const QCommandLineOption pause("pause-ms",
                                   "On SIGUSR1 the data stream sends nothing for this long "
                                   "(connections stay open).",
                                   "ms", "2000");
    const QCommandLineOption accounts(
        "accounts",
        "With --command-port: the HTTP security endpoint's accounts file, one account a line: "
        "\"name type password\" and optionally \"disabled\" or \"expired\".",
        "file");
    const QCommandLineOption factoryAdmin(
        "factory-admin",
        "With --command-port: NAME:PASSWORD of the factory administrator, who may log in until "
        "an account exists.",
        "name:password", "admin:admin");
    const QCommandLineOption vault(
        "vault",
        "With --command-port: the lidar credential vault file (default: one in a temporary "
        "folder, removed at exit).",
        "file");
    const QCommandLineOption lidarCredentials(
        "lidar-credentials",
        "With --command-port: the lidar at HOST fails authentication until these credentials "
        "are set (repeatable).",
        "host:user:password");
    const QCommandLineOption configDelay(
        "config-delay-ms",
        "With --command-port: each configuration-mode request is answered this much later.", "ms",
        "0");
    const QCommandLineOption cameraListDelay(
        "camera-list-delay-ms",
        "With --command-port: each request for the camera list (\"getCameras\") is answered "
        "this much later.",
        "ms", "0");
    const QCommandLineOption stateDelay(
        "state-delay-ms",
        "With --command-port: a client's subscription to the server's state is first answered "
        "this much later, and the subscriptions it asks for after it wait as long (a server "
        "whose first state push is late; a state request is answered at once).",
        "ms", "0");
    const QCommandLineOption logRequests(
        "log-requests",
        "With --command-port: print every command request once the server has acted on it (one "
        "that a fault holds as the hold begins), and what the HTTP security endpoint received "
        "and holds (accounts, settings, secured, stream).");
    parser.addOptions({address,
                       monitorPort,
                       configurePort,
                       sensors,
                       rows,
                       columns,
                       objects,
                       rate,
                       seed,
                       level,
                       token,
                       dropEvery,
                       restartEvery,
                       commandPort,
                       httpPort,
                       secured,
                       scenario,
                       rtspPort,
                       pause,
                       accounts,
                       factoryAdmin,
                       vault,
                       lidarCredentials,
                       configDelay,
                       cameraListDelay,
                       stateDelay,
                       logRequests});
    // Does not return for --help or an unknown option: Qt prints the text and exits the process.
    parser.process(app);

    // Reads an option as a whole number within low and high, both included, or ends the program
    // with code 2. Text that is no number fails like one out of range: "--rate 0" and "--rate
    // fast" both print "--rate must be a number from 1 to 1000".
    const auto number = [&parser](const QCommandLineOption& option, long long low, long long high) {
        bool ok = false;
        const long long value = parser.value(option).toLongLong(&ok);
        if (!ok || value < low || value > high) {
            std::cerr << "--" << option.names().first().toStdString() << " must be a number from "
                      << low << " to " << high << "\n";
            std::exit(2);
        }
        return value;
    };

    SimStreamServer::Options options;
    // Accepts literal IPv4 or IPv6 addresses; no name is looked up, so a host name ends up in the
    // error below.
    if (!options.address.setAddress(parser.value(address))) {
        std::cerr << "--address is not an IP address\n";
        return 2;
    }
    options.monitorPort = static_cast<quint16>(number(monitorPort, 0, 65535));
    options.configurePort = static_cast<quint16>(number(configurePort, 0, 65535));
    options.scene.sensors = static_cast<int>(number(sensors, 0, 64));
    options.scene.rows = static_cast<int>(number(rows, 1, 256));
    options.scene.columns = static_cast<int>(number(columns, 1, 10000));
    options.scene.objects = static_cast<int>(number(objects, 0, 10000));
    options.rateHz = static_cast<double>(number(rate, 1, 1000));
    // Keeps the time stamps in step with the tick rate: 10 Hz gives 100,000,000 ns. The cast drops
    // the fraction, so 30 Hz gives 33,333,333 ns.
    options.scene.periodNs = static_cast<std::int64_t>(1e9 / options.rateHz);
    // The limit is the signed maximum because the helper parses a signed number, although the seed
    // itself is unsigned.
    options.scene.seed = static_cast<std::uint64_t>(number(seed, 0, LLONG_MAX));
    options.zlibLevel = static_cast<int>(number(level, 0, 9));
    const std::chrono::milliseconds pauseLength(number(pause, 0, 3'600'000));
    if (parser.isSet(token)) {
        try {
            // Decoded in both modes, so a malformed token is reported before anything listens. The
            // stand-alone stream encrypts with these bytes; the command server mode hands the text
            // to the HTTP endpoint instead.
            options.token = tavrix_sim::tokenFromHex(parser.value(token).toStdString());
        } catch (const std::exception& error) {
            std::cerr << "--token: " << error.what() << "\n";
            return 2;
        }
    }

    // Refused rather than ignored, since the stand-alone stream has no site to play. The test is
    // for an option given by the user, because the default value "demo" is present either way.
    if (parser.isSet(scenario) && !parser.isSet(commandPort)) {
        std::cerr << "--scenario needs --command-port\n";
        return 2;
    }
    if (parser.isSet(commandPort)) {
#ifdef TAVRIX_SIM_WITH_COMMAND_SERVER
        const auto port = static_cast<std::uint16_t>(number(commandPort, 0, 65535));
        const auto site =
            korvanta::tavrix::sim::scenarioNamed(parser.value(scenario).toStdString());
        // An unknown name gives an empty result, which has to be caught here because the code
        // below dereferences it.
        if (!site) {
            std::cerr << "--scenario must be \"demo\", \"view\" or \"ptz\"\n";
            return 2;
        }
        // The site's sensor list and the stream's clouds name the same lidars.
        const int lidarCount = parser.isSet(sensors)
                                   ? options.scene.sensors
                                   : korvanta::tavrix::sim::demo_site::DEFAULT_LIDAR_COUNT;
        const auto videoPort = static_cast<std::uint16_t>(number(rtspPort, 1, 65535));
        // Both "view" and "ptz" take this branch, as they share the lidars of the view site.
        if (*site != korvanta::tavrix::sim::SimScenario::Demo) {
            tavrix_sim::applyViewSite(options.scene);
        } else {
            // The count comes from --sensors when the user gave it. Otherwise it is the site's own
            // default and not the option's default text "3", which applies to the stand-alone
            // stream. The same count fills the server state further down.
            tavrix_sim::applyDemoSite(options.scene, lidarCount);
        }
        // The client asks this endpoint whether the server is secured before
        // it connects its commands, and logs in there for the stream's token.
        korvanta::tavrix::sim::SimHttpSecurity http;
        std::vector<korvanta::tavrix::sim::SimLidarCredential> lidars;
        // Everything that can reject an option's text here throws into one handler, so a bad file
        // or credential ends the program with code 2 before a server has started.
        try {
            if (parser.isSet(accounts)) {
                http.setAccounts(korvanta::tavrix::sim::SimHttpSecurity::readAccounts(
                    parser.value(accounts).toStdString()));
            }
            const QString admin = parser.value(factoryAdmin);
            if (!admin.contains(':'))
                throw std::runtime_error("--factory-admin must be NAME:PASSWORD");
            // Splits at the first colon, so a password may itself contain colons: "admin:a:b"
            // gives the name "admin" and the password "a:b".
            http.setFactoryAdmin(admin.section(':', 0, 0).toStdString(),
                                 admin.section(':', 1).toStdString());
            if (options.token)
                http.setToken(parser.value(token).toStdString());
            // Goes through every occurrence of the repeatable option, where value() would return a
            // single one.
            for (const QString& text : parser.values(lidarCredentials)) {
                const auto lidar = korvanta::tavrix::sim::parseLidarCredential(text.toStdString());
                if (!lidar) {
                    throw std::runtime_error(
                        "--lidar-credentials must be HOST:USER:PASSWORD, not " +
                        text.toStdString());
                }
                lidars.push_back(*lidar);
            }
        } catch (const std::exception& optionError) {
            std::cerr << optionError.what() << "\n";
            return 2;
        }
        http.setSecured(parser.isSet(secured));
        // The endpoint decides whether the stream is encrypted.
        options.token.reset();
        // The stream runs on its own thread; the command server drives it.
        tavrix_sim::SimStreamService stream(options);
        // Declared after the stream and therefore destroyed before it, as the binding below needs
        // the stream to outlive the server's last stop.
        korvanta::tavrix::sim::SimServer command(parser.value(address).toStdString(), port);
        command.update(
            [&site, lidarCount, videoPort, &lidars](korvanta::tavrix::sim::SimState& state) {
                if (*site == korvanta::tavrix::sim::SimScenario::Demo) {
                    korvanta::tavrix::sim::fillDemoState(state, lidarCount);
                } else {
                    korvanta::tavrix::sim::fillScenarioState(state, *site, videoPort);
                }
                // Set after the site has been filled in, so that filling cannot overwrite the
                // credentials from the command line.
                state.lidarCredentials = lidars;
            });
        if (parser.isSet(vault))
            command.setVaultPath(parser.value(vault).toStdString());
        // A delay of 0 counts as false, so by default no fault is set and the request is answered
        // normally. The two delays that follow work the same way.
        if (const auto delay = number(configDelay, 0, 60000)) {
            korvanta::tavrix::sim::SimFault slow;
            slow.delay = std::chrono::milliseconds(delay);
            command.setFault("SwitchToConfigMode", slow);
        }
        if (const auto delay = number(cameraListDelay, 0, 60000)) {
            korvanta::tavrix::sim::SimFault late;
            late.delay = std::chrono::milliseconds(delay);
            command.setJsonFault("getCameras", late);
        }
        // The upper limit is 24 hours in milliseconds, where the two delays above stop at one
        // minute, so the first state can be held back for a whole session.
        if (const auto delay = number(stateDelay, 0, 86'400'000)) {
            korvanta::tavrix::sim::SimFault late;
            late.delay = std::chrono::milliseconds(delay);
            command.setFault("PubSub.ServerState", late);
        }
        // This link and the three after it are made before either server starts, so that the first
        // start already brings up the stream and no change of mode goes unnoticed.
        tavrix_sim::encryptWhileSecured(http, stream);
        // Passes the endpoint's security messages on to the command server. The listener holds a
        // reference to command, so the endpoint has to stop before command goes away.
        http.setSecurityPushListener(
            [&command](const std::string& json) { command.pushJson(json); });
        tavrix_sim::bindStreamToServer(command, stream);
        tavrix_sim::sendWhileCapturing(command, stream);
        try {
            // Starts the stream as well, through the binding, so a stream port that is already
            // taken is also reported by this handler.
            command.start();
        } catch (const std::exception& startError) {
            std::cerr << "cannot start: " << startError.what() << "\n";
            return 1;
        }
        try {
            http.start(parser.value(address).toStdString(),
                       static_cast<std::uint16_t>(number(httpPort, 0, 65535)));
        } catch (const std::exception& startError) {
            std::cerr << "cannot start the HTTP security endpoint: " << startError.what() << "\n";
            // The command server and, through the binding, the stream are already running at this
            // point and are stopped before the program gives up.
            command.stop();
            return 1;
        }
        // Printed after both starts because a port given as 0 is known only then. The std::endl at
        // the end flushes, so a program reading the output through a pipe gets the ports at once.
        std::cout << "HTTP security endpoint on port " << http.port() << "\n";
        std::cout << "command server " << command.target() << "\n"
                  << "monitor_client_port_number " << stream.monitorPort() << "\n"
                  << "configure_client_port_number " << stream.configurePort() << "\n"
                  << (http.streamEncrypted() ? "encrypted" : "plain") << std::endl;
        QTimer drop;
        QObject::connect(&drop, &QTimer::timeout, [&stream] { stream.dropConnections(); });
        // With 0, the default, the timer is never started. The limit of 86400 seconds gives
        // 86,400,000 ms, which still fits an int.
        if (const auto seconds = number(dropEvery, 0, 86400)) {
            drop.start(static_cast<int>(seconds * 1000));
        }
        QTimer restart;
        QObject::connect(&restart, &QTimer::timeout, [&command] {
            try {
                // The binding closes the stream before the stop and opens it on the same ports
                // after the start, so the stream needs no call of its own here.
                command.restart();
                std::cout << "command server and stream restarted" << std::endl;
            } catch (const std::exception& restartError) {
                std::cerr << "restart failed: " << restartError.what() << std::endl;
                // Makes app.exec() return 1, so the orderly shutdown below still runs before the
                // program ends.
                QCoreApplication::exit(1);
            }
        });
        if (const auto seconds = number(restartEvery, 0, 86400)) {
            restart.start(static_cast<int>(seconds * 1000));
        }
        QTimer requestLog;
        // The index of the first request not yet printed. It carries over from one timer run to
        // the next: with 3 printed and 5 in the list, the next run prints entries 3 and 4.
        std::size_t logged = 0;
        tavrix_sim::SimSecurityLog securityLog(http);
        QObject::connect(&requestLog, &QTimer::timeout, [&command, &logged, &securityLog] {
            const auto requests = command.requests();
            for (; logged < requests.size(); ++logged) {
                std::cout << "request " << requests[logged].method << " "
                          << requests[logged].message << "\n";
            }
            for (const std::string& line : securityLog.newLines()) {
                std::cout << line << "\n";
            }
            // The lines above end in a plain newline, so one flush per run makes them all visible
            // without flushing each.
            std::cout.flush();
        });
        if (parser.isSet(logRequests)) {
            // Polls every 50 ms. Without --log-requests the timer stays idle and neither log is
            // read.
            requestLog.start(50);
        }
        handleSignals(
            app,
            [&stream, pauseLength] {
                stream.pauseFor(pauseLength);
                std::cout << "data stream paused for " << pauseLength.count() << " ms" << std::endl;
            },
            [&command] {
                // The return value tells whether a recording was playing, so the signal is
                // answered with a line in either case.
                std::cout << (command.endPlayback() ? "the playback reached its end"
                                                    : "no recording plays")
                          << std::endl;
            });
        const int code = app.exec();
        // The endpoint stops first, since its listeners reach into the command server and the
        // stream. With no more requests coming, the stream mode listener is cleared, and then the
        // command server stops and closes the stream with it.
        http.stop();
        http.setStreamModeListener({});
        command.stop();
        return code;
#else
        std::cerr << "--command-port: built without the simulated command server\n";
        return 2;
#endif
    }

    // The stand-alone mode: the server lives on the main thread and is served by app.exec() below.
    // The token stays in the options here, so the stream is encrypted from the first frame when
    // one was given.
    SimStreamServer server(options);
    QString error;
    // Reports a taken port through the error text instead of an exception, unlike the command
    // server's start above.
    if (!server.start(&error)) {
        std::cerr << "cannot listen: " << error.toStdString() << "\n";
        return 1;
    }
    std::cout << "monitor_client_port_number " << server.monitorPort() << "\n"
              << "configure_client_port_number " << server.configurePort() << "\n"
              << (options.token ? "encrypted" : "plain") << std::endl;

    QTimer dropTimer;
    // Naming the server as context ties the connection to its lifetime, so the callback cannot run
    // after the server is destroyed.
    QObject::connect(&dropTimer, &QTimer::timeout, &server, [&server]() {
        server.dropConnections();
        std::cout << "dropped every data connection" << std::endl;
    });
    if (const auto seconds = number(dropEvery, 0, 86400)) {
        dropTimer.start(static_cast<int>(seconds * 1000));
    }
    QTimer restartTimer;
    QObject::connect(&restartTimer, &QTimer::timeout, &server, [&server]() {
        QString restartError;
        // Listens again on the ports printed at the start, so clients can reconnect without being
        // told new ones, even when the ports were picked freely.
        if (server.restartListeners(&restartError)) {
            std::cout << "listeners restarted" << std::endl;
        } else {
            std::cerr << "restart failed: " << restartError.toStdString() << std::endl;
            // Ends the event loop with code 1, which main then returns; a stream without listeners
            // would be of no use to a client.
            QCoreApplication::exit(1);
        }
    });
    if (const auto seconds = number(restartEvery, 0, 86400)) {
        restartTimer.start(static_cast<int>(seconds * 1000));
    }

    // No end callback is passed, as there is no playback in this mode; SIGUSR2 then has no effect.
    handleSignals(app, [&server, pauseLength] {
        server.pauseFor(pauseLength);
        std::cout << "data stream paused for " << pauseLength.count() << " ms" << std::endl;
    });
    return app.exec();
}
