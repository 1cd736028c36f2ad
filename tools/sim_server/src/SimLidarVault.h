#pragma once

#include "sim_server/SimState.h"

#include <mutex>
#include <string>
#include <vector>

namespace korvanta::tavrix::sim {

// The simulated server's lidar credential vault: the vault library's
// process-wide credential service, opened on a file of a temporary folder
// (removed with this object) unless a path is given, and the JSON commands of
// the group "LidarSecureVaultManager" routed to it through the message board
// as the server routes them.
//
// Threads: every member from any thread.
class SimLidarVault
{
public:
    static constexpr const char* GROUP = "LidarSecureVaultManager";

    SimLidarVault() = default;
    ~SimLidarVault();
    SimLidarVault(const SimLidarVault&) = delete;
    SimLidarVault& operator=(const SimLidarVault&) = delete;

    // The file to open; empty: one in a temporary folder. Takes effect at
    // the next open().
    void setPath(const std::string& path);
    // The file opened last, or the one the next open() takes.
    std::string path() const;
    void open();

    // The reply text of one command of the group: the handler's reply, with
    // the command's "params" as the parameter tree.
    std::string route(const std::string& id, const std::string& commandText);

    // The hosts of the marked lidars for which the vault holds no matching
    // user name and password.
    static std::vector<std::string> authFailures(const std::vector<SimLidarCredential>& lidars);

private:
    mutable std::mutex mutex_;
    std::string path_;
    std::string temporaryFolder_;
};

} // namespace korvanta::tavrix::sim
