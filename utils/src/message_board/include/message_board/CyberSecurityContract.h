#pragma once

#include "message_board/Contract.h"
#include "message_board/UserLogData.h"

#include <core/Signal.h>
#include <logging_manager/LogLevel.h>
#include <logging_manager/LogStream.h>

#include <boost/optional.hpp>

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class Logger;

namespace korvanta {
namespace messaging {

// The process's shared security state: the server's secured mode, the notice
// of new credentials, the token that decrypts the data stream, per-address and
// per-port permission flags, the registry of logged-in users and the texts
// that separate data-stream frames. Every change is published on the message
// board under the group "CyberSecurity"; listeners connect to the signals.
//
// Every operation may be called from any thread. Signal slots run in the
// updating thread, after the board's lock is released, one at a time.
class CyberSecurityContract : public Contract
{
public:
    using SecurityToken = std::array<unsigned char, 32>;
    using OptionalToken = boost::optional<SecurityToken>;
    using ConnectionCallback = std::function<void(const std::string&, int, bool)>;
    using UserActivityLogger = std::function<Logger&()>;

    static constexpr const char* GROUP = "CyberSecurity";
    static constexpr const char* SECURED_MODE = "SecuredMode";
    static constexpr const char* NEW_CREDENTIALS = "NewCredentials";
    static constexpr const char* SECURITY_TOKEN = "SecurityToken";
    // Secure-mode bit set while the TCP data stream is secured.
    static constexpr int TCP_SECURED_BIT = 2;

    static CyberSecurityContract& instance();

    CyberSecurityContract();
    ~CyberSecurityContract() override;

    void updateSecureMode(int mode);
    bool isSecured() const;
    bool isTcpSecured() const;

    void updateAboutNewCreds();

    // An empty token clears the stored one; token slots then receive 32 zero bytes.
    void updateSecurityToken(const OptionalToken& token);
    // A copy: the token may be replaced by a login while stream threads use it.
    OptionalToken getSecurityToken() const;

    // Callbacks stay connected for the life of the contract.
    void connectSecuredSignal(const kcl::Signal<int>::Slot& callback);
    void connectNewCredentialsSignal(const kcl::Signal<bool>::Slot& callback);
    void connectSecurityTokenSignal(const kcl::Signal<OptionalToken>::Slot& callback);

    // Board names of an address and of an address's port. IPv6 addresses are
    // bracketed so that a port can never read as a further address group.
    static std::string ipKey(const std::string& address);
    static std::string ipPortKey(const std::string& address, int port);

    // True while not secured; otherwise the address's stored flag (false when none).
    bool isIpSecured(const std::string& address);
    void updateIpAllPortsAllowed(const std::string& address, bool allowed);
    void updateIpPortAllowed(const std::string& address, int port, bool allowed);
    // The callback receives the stored flag at once, under the board's lock:
    // it must not use the board.
    void subscribeToIpPortAllowed(const std::string& address, int port,
                                  const std::function<void(bool)>& callback);
    void unsubscribeFromIpPortAllowed(const std::string& address, int port);
    void setTcpPortsVector(std::vector<int> ports);

    void setRegisterConnectonCallback(const ConnectionCallback& callback);
    void registerConnection(const std::string& address, int port, bool flag);

    void registerUser(const std::string& key, const UserLogData& user);
    void unregisterUser(const std::string& key);
    bool userPresentForIp(const std::string& key) const;

    // The logger function is called under the registry's lock: it must not
    // call back into the registry.
    void setUserActivityLogger(const UserActivityLogger& logger);
    bool isLoggerSetup();
    Logger& userActivityLogger();
    // Fills user with the registry's entry for its key, if any.
    LogStream userActivityLogStream(LogLevel level, UserLogData* user);
    // A record that starts with the registered user (if any) and the key.
    LogStream userActivityLogStream(LogLevel level, const std::string& key);
    LogStream traceStream(const std::string& key);
    LogStream debugStream(const std::string& key);
    LogStream infoStream(const std::string& key);
    LogStream warnStream(const std::string& key);
    LogStream errorStream(const std::string& key);

    static const std::string uuidStrCloudBufSeparator();
    static const std::string uuidStrEncryptedBufSeparator();

private:
    int secureMode() const;
    SecurityToken tokenBytes() const;

    kcl::Signal<int> securedSignal_;
    kcl::Signal<bool> newCredentialsSignal_;
    kcl::Signal<OptionalToken> securityTokenSignal_;

    // Guards the secure mode, the token, the port list and the connection callback.
    mutable std::mutex stateLock_;
    int secureMode_ = 0;
    OptionalToken securityToken_;
    std::vector<int> tcpPorts_;
    ConnectionCallback connectionCallback_;

    // Guards the user registry and the activity logger function.
    mutable std::mutex usersLock_;
    std::unordered_map<std::string, UserLogData> users_;
    UserActivityLogger userActivityLogger_;
};

} // namespace messaging
} // namespace korvanta
