#include "sim_stream/SimSecurityLog.h"

#include <sim_server/SimHttpSecurity.h>

#include <string>
#include <vector>

namespace tavrix_sim {

namespace {

const char* flag(bool on) { return on ? "true" : "false"; }

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The command with its encrypted fields replaced by "***": they are keyed by
// the sender's password, so a reader of the log could test guesses of it
// against them. An empty field (no new password) stays empty.
std::string withoutSecrets(const std::string& command)
{
    const std::vector<std::string> fields = split(command, ':');
    std::size_t first = fields.size();
    std::size_t last = fields.size();
    if (fields[0] == "SetCredentials") {
        // name, password, type; anything else is hidden past the name.
        first = 2;
        last = fields.size() == 4 ? 3 : fields.size();
    } else if (fields[0] == "EditGlobalSettings") {
        first = 1;
    }
    std::string text = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const bool hidden = i >= first && i < last && !fields[i].empty();
        text += ":" + (hidden ? std::string("***") : fields[i]);
    }
    return text;
}

std::string withoutSecretsInAll(const std::string& qAuth)
{
    const std::vector<std::string> commands = split(qAuth, '\t');
    std::string text = withoutSecrets(commands[0]);
    for (std::size_t i = 1; i < commands.size(); ++i) {
        text += "\t" + withoutSecrets(commands[i]);
    }
    return text;
}

} // namespace

SimSecurityLog::SimSecurityLog(const korvanta::tavrix::sim::SimHttpSecurity& http) : http_(http) {}

std::vector<std::string> SimSecurityLog::newLines()
{
    std::vector<std::string> lines;
    // By number: the endpoint keeps only its newest requests.
    for (const auto& request : http_.requestLog()) {
        if (request.number > logged_) {
            lines.push_back("http " + withoutSecretsInAll(request.qAuth) + " by " +
                            request.user.value_or("-"));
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
