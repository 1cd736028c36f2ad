/*
 * Opens the vault library's process-wide credential service on a file, and passes JSON commands to
 * its group over the message board. open() settles on a path, making a temporary folder only when
 * none was set, and the destructor deletes that folder. route() parses a command, publishes its
 * parameters and hands back the reply left in the shared object. parseLidarCredential() turns a
 * "host:user:password" text into the record that authFailures() compares with the vault. The mutex
 * covers the two path members, not the vault itself.
 */
#include "SimLidarVault.h"

#include <message_board/MessageBoard.h>
#include <secure_vault/CommandInterface.h>
#include <secure_vault/LidarSecureVaultManager.h>

#include <boost/property_tree/json_parser.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace korvanta::tavrix::sim {

namespace {

using korvanta::json::CommandInterface;
using korvanta::vault::lidar::LidarSecureVaultManager;

std::string makeTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrix-sim-vault-XXXXXX";
    // mkdtemp writes the chosen name over the X's in the string's own buffer, so the pattern
    // returned below is the real folder path.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

std::wstring widen(const std::string& path) { return std::filesystem::path(path).wstring(); }

} // namespace

SimLidarVault::~SimLidarVault()
{
    if (!temporaryFolder_.empty()) {
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, which must not
        // happen in a destructor.
        std::filesystem::remove_all(temporaryFolder_, ignored);
    }
}

void SimLidarVault::setPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
}

std::string SimLidarVault::path() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void SimLidarVault::open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (path_.empty()) {
        if (temporaryFolder_.empty())
            temporaryFolder_ = makeTemporaryFolder();
        // path_ is now set, so a later open() takes the same file. After setPath("") the existing
        // temporary folder is used again.
        path_ = temporaryFolder_ + "/lidar_vault.dat";
    }
    LidarSecureVaultManager::getInstance().openSecureVault(widen(path_));
}

std::string SimLidarVault::route(const std::string& id, const std::string& commandText)
{
    auto io = std::make_shared<CommandInterface::InOutParameters>();
    try {
        boost::property_tree::ptree tree;
        std::istringstream input(commandText);
        boost::property_tree::read_json(input, tree);
        if (const auto parameters = tree.get_child_optional("command.params"))
            io->parameters = *parameters;
    } catch (const boost::property_tree::ptree_error& error) {
        return std::string(R"({"reply": "FAIL", "error": "the command is not JSON"})");
    }
    // Subscribes the three commands on first use.
    const std::string group = LidarSecureVaultManager::getInstance().key();
    // Set before publishing, so this answer stands when no subscriber of the group and id writes
    // another.
    io->reply = R"({"reply": "FAIL", "error": "unknown command"})";
    messaging::MessageBoard::instance().publish<std::shared_ptr<CommandInterface::InOutParameters>>(
        group, id, io);
    return io->reply;
}

std::optional<SimLidarCredential> parseLidarCredential(const std::string& text)
{
    std::string::size_type hostEnd = 0;
    SimLidarCredential lidar;
    // Brackets let a host hold colons: in "[::1]:admin:pw" the ']' is at 4, the host is "::1" and
    // hostEnd moves to the colon at 5.
    if (!text.empty() && text[0] == '[') {
        hostEnd = text.find(']');
        if (hostEnd == std::string::npos)
            return std::nullopt;
        lidar.host = text.substr(1, hostEnd - 1);
        ++hostEnd;
    } else {
        hostEnd = text.find(':');
        lidar.host = text.substr(0, hostEnd);
    }
    // Without a colon hostEnd is npos here, which this bound also rejects.
    if (hostEnd >= text.size() || text[hostEnd] != ':')
        return std::nullopt;
    const auto userEnd = text.find(':', hostEnd + 1);
    if (userEnd == std::string::npos)
        return std::nullopt;
    lidar.user = text.substr(hostEnd + 1, userEnd - hostEnd - 1);
    // Everything after the second separator is the password, so "h:u:a:b" gives "a:b".
    lidar.password = text.substr(userEnd + 1);
    if (lidar.host.empty() || lidar.user.empty() || lidar.password.empty())
        return std::nullopt;
    return lidar;
}

std::vector<std::string> SimLidarVault::authFailures(const std::vector<SimLidarCredential>& lidars)
{
    std::vector<std::string> hosts;
    auto& vault = LidarSecureVaultManager::getInstance();
    for (const SimLidarCredential& lidar : lidars) {
        const auto stored = vault.getUserAndPwd(lidar.host);
        if (!stored || stored->first != lidar.user || stored->second != lidar.password)
            hosts.push_back(lidar.host);
    }
    return hosts;
}

} // namespace korvanta::tavrix::sim
