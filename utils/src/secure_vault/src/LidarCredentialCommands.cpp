// The three message-board commands of LidarSecureVaultManager.
#include "secure_vault/LidarSecureVaultManager.h"

#include "JsonText.h"

#include <message_board/MessageBoard.h>

#include <boost/property_tree/json_parser/error.hpp>

#include <functional>

namespace korvanta {
namespace vault {
namespace lidar {

namespace {

using Payload = std::shared_ptr<json::CommandInterface::InOutParameters>;

const char* const SET_COMMAND = "SetSensorCredentials";
const char* const REMOVE_COMMAND = "RemoveSensorCredentials";
const char* const LIST_COMMAND = "GetSensorsSecured";

// Reads as "<unspecified file>: parameters node empty", the tree library's
// form of a parser error, which callers already match.
[[noreturn]] void throwParametersEmpty()
{
    throw boost::property_tree::json_parser::json_parser_error("parameters node empty",
                                                               std::string(), 0);
}

} // namespace

// Registers the three handlers under one group, key(), which is also what unsubscribe passes to
// drop them together. The mutex is recursive, so this may run while the same thread already holds
// it.
void LidarSecureVaultManager::subscribeToCommands()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto& board = messaging::MessageBoard::instance();
    const std::string group = key();
    board.subscribeToUpdate<Payload>(group, SET_COMMAND,
                                     [this](const Payload& io) { onSetSensorCredentials(io); });
    board.subscribeToUpdate<Payload>(group, REMOVE_COMMAND,
                                     [this](const Payload& io) { onRemoveSensorCredentials(io); });
    board.subscribeToUpdate<Payload>(group, LIST_COMMAND,
                                     [this](const Payload& io) { onGetSensorsSecured(io); });
}

void LidarSecureVaultManager::unsubscribe()
{
    messaging::MessageBoard::instance().unsubscribeAll(key());
}

// Reads the list of logins and stores them through populateLidarCredentials. Without parameters
// this command leaves the payload untouched, whereas the other two answer with a failure.
void LidarSecureVaultManager::onSetSensorCredentials(const Payload& io)
{
    if (!io || !io->parameters) {
        return;
    }
    logger.debug("replying SetSensorCredentials");
    try {
        // The loop below ignores the child names, so a JSON array works here: its elements have
        // empty names in a property tree.
        const auto lidars = io->parameters->get_child_optional("Lidar");
        if (!lidars) {
            logger.error("SetSensorCredentials call must have parameters");
            throwParametersEmpty();
        }
        // Every entry is read before the first is stored: a malformed entry
        // stores nothing.
        std::vector<CredentialInfo> entries;
        for (const auto& entry : *lidars) {
            // A missing field makes get throw, and the catch below turns that into a FAIL reply
            // naming the field. The password is passed on as received; getUserAndPwd later decodes
            // it, so the sender has to supply it already encrypted.
            entries.push_back(CredentialInfo{std::string(), entry.second.get<std::string>("host"),
                                             entry.second.get<std::string>("user_name"),
                                             entry.second.get<std::string>("password")});
        }
        for (const CredentialInfo& entry : entries) {
            // Each call saves the vault by itself. If the second of three entries is refused, the
            // first stays stored, the third is not tried and the reply is FAIL.
            if (!populateLidarCredentials(entry)) {
                logger.error("SetSensorCredentials call unsuccessful");
                io->reply = R"({"reply": "FAIL"})";
                io->success = false;
                return;
            }
        }
        io->reply = R"({"reply": "OK"})";
        io->success = true;
    } catch (const std::exception& e) {
        failParameters(SET_COMMAND, e.what(), *io);
    }
}

// The reply tells whether an entry was removed, not why it was kept: an unknown host, a vault that
// is not open and a failed save all give "host_removed": "false" with success set to true.
void LidarSecureVaultManager::onRemoveSensorCredentials(const Payload& io)
{
    if (!io) {
        return;
    }
    try {
        if (!io->parameters) {
            logger.error("RemoveSensorCredentials call must have parameters");
            // Thrown inside the try block so that the catch below builds the reply, just as it
            // does for a missing "host".
            throwParametersEmpty();
        }
        logger.debug("replying RemoveSensorCredentials");
        const std::string host = io->parameters->get<std::string>("host");
        const bool removed = removeCredentialInfo(host);
        io->reply = removed ? R"({"reply": "OK", "host_removed": "true"})"
                            : R"({"reply": "OK", "host_removed": "false"})";
        io->success = true;
    } catch (const std::exception& e) {
        failParameters(REMOVE_COMMAND, e.what(), *io);
    }
}

// Replies with the stored host names as one comma-separated string, not as a JSON array.
void LidarSecureVaultManager::onGetSensorsSecured(const Payload& io)
{
    if (!io) {
        return;
    }
    try {
        if (!io->parameters) {
            logger.error("GetSensorsSecured call must have parameters");
            throwParametersEmpty();
        }
        logger.debug("replying GetSensorsSecured");
        std::string hosts;
        // False means that the list could not be obtained, while an open vault with no entries
        // returns true and leaves hosts empty.
        const bool listed = getAllSecuredLidars(hosts);
        io->success = listed;
        if (listed) {
            // Hosts a and b give {"reply": "OK", "result": "a,b"}. jsonString supplies the
            // surrounding quotes, so none are written here.
            io->reply = R"({"reply": "OK", "result": )" + jsonString(hosts) + "}";
        } else {
            // An empty "OK" would read as "no lidar is secured".
            logger.error("GetSensorsSecured call unsuccessful");
            io->reply = R"({"reply": "FAIL"})";
        }
    } catch (const std::exception& e) {
        failParameters(LIST_COMMAND, e.what(), *io);
    }
}

// Shared ending for the catch blocks of the three handlers: logs the error and fills in the
// failure reply. It needs a non-null payload, which the handlers check before they enter their try
// blocks.
void LidarSecureVaultManager::failParameters(const std::string& command, const std::string& error,
                                             InOutParameters& io)
{
    logger.error("Parsing JSON parameters for \"" + command + "\" failed: '" + error);
    // The error text may itself contain quotes, so it is escaped to keep the reply valid JSON. A
    // missing host gives {"reply": "FAIL", "error": "No such node (host)"}.
    io.reply = R"({"reply": "FAIL", "error": )" + jsonString(error) + "}";
    io.success = false;
}

} // namespace lidar
} // namespace vault
} // namespace korvanta
