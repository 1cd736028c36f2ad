// tavrix_sim_server: a simulated perception server for trying the client on
// one machine. Prints the address it listens on and runs until SIGINT or SIGTERM.
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimScenario.h"
#include "sim_server/SimServer.h"

#include <boost/program_options.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace po = boost::program_options;

// Turns the command line into a running simulation and holds it until a stop signal. Options land
// in locals and are checked first, then configure the HTTP endpoint and the command server's
// state, and only then does either one start listening. The two are joined by one callback,
// through which security changes at the HTTP endpoint reach the command server's subscribers. The
// exit code is 2 for bad arguments, 1 for a failed start, and 0 after help or a signal.
int main(int argc, char** argv)
{
    std::string address;
    // Ports are held wider than 16 bits so that 70000 reaches the range check intact; the later
    // cast alone would turn it into 4464.
    unsigned port = 0;
    unsigned httpPort = 0;
    bool secured = false;
    std::string scenarioName;
    // Needs its value before the options are declared, because default_value(rtspPort) copies it
    // there.
    unsigned rtspPort = korvanta::tavrix::sim::ptz_site::DEFAULT_RTSP_PORT;
    std::string accountsPath;
    std::string factoryAdmin;
    std::string token;
    std::string vaultPath;
    std::vector<std::string> lidarCredentials;
    po::options_description options("tavrix_sim_server options");
    options.add_options()("help,h", "show this help")(
        "address,a", po::value(&address)->default_value("127.0.0.1"), "address to listen on")(
        "port,p", po::value(&port)->default_value(17177),
        "command port; 0 picks a free port")("http-port", po::value(&httpPort)->default_value(8080),
                                             "HTTP security endpoint port; 0 picks a free port")(
        "secured", po::bool_switch(&secured), "answer the secured-state question with true")(
        "scenario", po::value(&scenarioName)->default_value("demo"),
        "the site played: \"demo\", \"view\" (two lidars and a PTZ camera around a zone) or "
        "\"ptz\" (the view site with two PTZ cameras at loopback addresses that move)")(
        "rtsp-port", po::value(&rtspPort)->default_value(rtspPort),
        "with --scenario ptz: the port of the cameras' video addresses (the loopback RTSP peer)")(
        "accounts", po::value(&accountsPath),
        "accounts file of the HTTP security endpoint: one account a line, \"name type password\" "
        "with an optional \"disabled\" or \"expired\"")(
        "factory-admin", po::value(&factoryAdmin)->default_value("admin:admin"),
        "NAME:PASSWORD of the factory administrator, who may log in until an account exists")(
        "token",
        po::value(&token)->default_value(korvanta::tavrix::sim::SimHttpSecurity::DEFAULT_TOKEN),
        "the security token a login receives (64 hexadecimal digits)")(
        "vault", po::value(&vaultPath),
        "lidar credential vault file (default: one in a temporary folder, removed at exit)")(
        "lidar-credentials", po::value(&lidarCredentials)->composing(),
        "HOST:USER:PASSWORD: the lidar at HOST fails authentication until these credentials are "
        "set (repeatable)");
    po::variables_map values;
    try {
        po::store(po::parse_command_line(argc, argv, options), values);
        // Only notify writes the parsed values and defaults into the bound locals. Options without
        // a default, such as --accounts and --vault, leave their strings empty when absent.
        po::notify(values);
    } catch (const po::error& e) {
        std::cerr << "tavrix_sim_server: " << e.what() << "\n" << options;
        return 2;
    }
    // Comes before the checks of values, so --help with an unknown scenario name still prints the
    // help and returns 0.
    if (values.count("help")) {
        std::cout << options;
        return 0;
    }
    const auto scenario = korvanta::tavrix::sim::scenarioNamed(scenarioName);
    if (!scenario) {
        std::cerr << "tavrix_sim_server: --scenario must be \"demo\", \"view\" or \"ptz\"\n";
        return 2;
    }
    if (port > 65535 || httpPort > 65535 || rtspPort > 65535) {
        // When several ports are out of range, only the largest is named.
        std::cerr << "tavrix_sim_server: port " << std::max({port, httpPort, rtspPort})
                  << " is outside 0-65535\n";
        return 2;
    }

    korvanta::tavrix::sim::SimHttpSecurity http;
    std::vector<korvanta::tavrix::sim::SimLidarCredential> lidars;
    try {
        if (!accountsPath.empty())
            http.setAccounts(korvanta::tavrix::sim::SimHttpSecurity::readAccounts(accountsPath));
        // Splits at the first colon, so "admin:a:b" gives the name "admin" and the password "a:b".
        const auto colon = factoryAdmin.find(':');
        if (colon == std::string::npos)
            throw std::runtime_error("--factory-admin must be NAME:PASSWORD");
        http.setFactoryAdmin(factoryAdmin.substr(0, colon), factoryAdmin.substr(colon + 1));
        // Both tests are needed: the length alone would accept 64 letters "z", the digit test
        // alone a short or empty token.
        if (token.size() != 64 ||
            token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw std::runtime_error("--token must be 64 hexadecimal digits");
        http.setToken(token);
        for (const std::string& text : lidarCredentials) {
            const auto lidar = korvanta::tavrix::sim::parseLidarCredential(text);
            if (!lidar)
                throw std::runtime_error("--lidar-credentials must be HOST:USER:PASSWORD, not " +
                                         text);
            lidars.push_back(*lidar);
        }
    } catch (const std::exception& e) {
        std::cerr << "tavrix_sim_server: " << e.what() << "\n";
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask from their creator. In a thread with the signals unblocked, the
    // default action would end the process before the stop calls at the end. A signal that arrives
    // during startup stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    korvanta::tavrix::sim::SimServer server(address, static_cast<std::uint16_t>(port));
    // Runs before start(), so the first client already finds the complete site.
    server.update([&scenario, rtspPort, &lidars](korvanta::tavrix::sim::SimState& state) {
        korvanta::tavrix::sim::fillScenarioState(state, *scenario,
                                                 static_cast<std::uint16_t>(rtspPort));
        // Assigned after the fill, so the command line's list has the last word, even when empty.
        state.lidarCredentials = lidars;
    });
    // Must precede start(), which opens the vault file.
    server.setVaultPath(vaultPath);
    http.setSecured(secured);
    // Holds the server by reference, so the endpoint must stop calling it before the server goes.
    http.setSecurityPushListener([&server](const std::string& json) { server.pushJson(json); });
    try {
        server.start();
        http.start(address, static_cast<std::uint16_t>(httpPort));
    } catch (const std::exception& e) {
        std::cerr << "tavrix_sim_server: " << e.what() << "\n";
        return 1;
    }
    // Read after start(), since port 0 is resolved to a real port only then; endl flushes the line
    // at once for a script reading through a pipe.
    std::cout << "tavrix_sim_server listening on " << server.target() << std::endl;
    std::cout << "tavrix_sim_server HTTP security endpoint on port " << http.port() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cout << "tavrix_sim_server stopping on signal " << received << std::endl;
    // Reverse of the start order: the endpoint, whose listener pushes through the server, stops
    // first.
    http.stop();
    server.stop();
    return 0;
}
