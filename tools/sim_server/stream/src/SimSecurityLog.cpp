/*
 * Turns the HTTP endpoint's security state into log lines, reporting only what is new since the
 * last call. Requests are tracked by their number, and the state lines by comparison with the
 * previous set.
 */
#include "sim_stream/SimSecurityLog.h"

#include <sim_server/SimHttpSecurity.h>

namespace tavrix_sim {

namespace {

const char* flag(bool on) { return on ? "true" : "false"; }

} // namespace

SimSecurityLog::SimSecurityLog(const korvanta::tavrix::sim::SimHttpSecurity& http) : http_(http) {}

// The first call reports all the state lines, as there is no earlier set to compare with.
std::vector<std::string> SimSecurityLog::newLines()
{
    std::vector<std::string> lines;
    // By number: the endpoint keeps only its newest requests.
    for (const auto& request : http_.requestLog()) {
        // With 7 already logged, requests 6, 7 and 8 add a line only for 8. Numbers must ascend
        // within the log, since logged_ moves inside the loop.
        if (request.number > logged_) {
            lines.push_back("http " +
                            korvanta::tavrix::sim::SimHttpSecurity::withoutSecrets(request.qAuth) +
                            " by " + request.user.value_or("-"));
            logged_ = request.number;
        }
    }

    std::string accounts = "http accounts";
    for (const auto& account : http_.accounts()) {
        accounts += " " + account.name + ":" + account.type;
        if (account.disabled)
            accounts += ":disabled";
        if (account.expired)
            accounts += ":expired";
    }
    const auto settings = http_.globalSettings();
    // Lines are compared by position, so their order must be the same on each call.
    const std::vector<std::string> state = {
        accounts,
        std::string("http settings secureTcp=") + flag(settings.secureTcp) + " expiryEnabled=" +
            flag(settings.expiryEnabled) + " expiry=" + std::to_string(settings.expiry),
        std::string("http secured ") + flag(http_.secured()),
        std::string("http stream ") + (http_.streamEncrypted() ? "encrypted" : "plain")};
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (i >= state_.size() || state_[i] != state[i])
            lines.push_back(state[i]);
    }
    state_ = state;
    return lines;
}

} // namespace tavrix_sim
