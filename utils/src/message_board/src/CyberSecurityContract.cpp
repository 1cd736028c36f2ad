/*
 * Keeps the secured mode, the security token, per-peer allow flags and the registry of logged-in
 * users, and spreads changes through the message board. An update of mode or token first stores
 * the state under stateLock_, then dispatches a producer; the subscription made in the constructor
 * passes the value to a signal, which calls the connected slots. Peer flags live on the board
 * alone, under keys built from address and port. Users and the activity logger have their own
 * lock, usersLock_. Neither lock is held during a board call, so slots can read the contract's
 * state.
 */
#include "message_board/CyberSecurityContract.h"

#include "message_board/MessageBoard.h"

#include <logging_manager/Logger.h>

#include <utility>

namespace korvanta {
namespace messaging {

namespace {

// Without brackets "::1" with port 8080 and the address "::1:8080" would give
// the same key, and one peer's flag would grant or deny another.
std::string addressForKey(const std::string& address)
{
    // An empty address has no colon, so front() is reached only on non-empty text. Text already in
    // brackets stays as it is, so "[fe80::1]" and "fe80::1" give the same key.
    if (address.find(':') != std::string::npos && address.front() != '[') {
        return "[" + address + "]";
    }
    return address;
}

} // namespace

CyberSecurityContract& CyberSecurityContract::instance()
{
    // Built on the first call, which has to come after the global board is constructed. Being
    // built later, it is also destroyed earlier, so the base destructor still finds a live board.
    static CyberSecurityContract contract;
    return contract;
}

CyberSecurityContract::CyberSecurityContract()
    : Contract(&MessageBoard::instance_, GROUP, true)
    , tcpPorts_{17161, 17168, 17171, 17172, 17175, 17176, 17178}
{
    // The board keeps one subscriber per key, so the contract subscribes once to each and lets a
    // signal serve several slots.
    board->subscribeToUpdate<int>(group, SECURED_MODE,
                                  [this](const int& mode) { securedSignal_(mode); });
    board->subscribeToUpdate<bool>(group, NEW_CREDENTIALS,
                                   [this](const bool& fresh) { newCredentialsSignal_(fresh); });
    board->subscribeToUpdate<SecurityToken>(
        group, SECURITY_TOKEN,
        [this](const SecurityToken& token) { securityTokenSignal_(OptionalToken(token)); });
}

CyberSecurityContract::~CyberSecurityContract() = default;

int CyberSecurityContract::secureMode() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return secureMode_;
}

// The board carries a plain token, so an absent one becomes a value-initialised token here;
// getSecurityToken() keeps the difference.
CyberSecurityContract::SecurityToken CyberSecurityContract::tokenBytes() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return securityToken_ ? *securityToken_ : SecurityToken{};
}

void CyberSecurityContract::updateSecureMode(int mode)
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        secureMode_ = mode;
    }
    // The producer calls secureMode(), which takes stateLock_; the inner scope has to end first,
    // or this thread would wait for itself. Since the mode is fetched at call time, the stored key
    // follows the current state.
    board->updateWithLamda<int>(group, SECURED_MODE, [this] { return secureMode(); });
}

bool CyberSecurityContract::isSecured() const { return secureMode() != 0; }

// Tests a single bit: modes 2 and 3 pass, while mode 1 is secured but not for TCP.
bool CyberSecurityContract::isTcpSecured() const { return (secureMode() & TCP_SECURED_BIT) != 0; }

void CyberSecurityContract::updateAboutNewCreds()
{
    // Published, not stored, so a subscriber that comes later is not told of old credentials.
    board->publish<bool>(group, NEW_CREDENTIALS, true);
}

void CyberSecurityContract::updateSecurityToken(const OptionalToken& token)
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        securityToken_ = token;
    }
    board->updateWithLamda<SecurityToken>(group, SECURITY_TOKEN, [this] { return tokenBytes(); });
}

CyberSecurityContract::OptionalToken CyberSecurityContract::getSecurityToken() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return securityToken_;
}

void CyberSecurityContract::connectSecuredSignal(const kcl::Signal<int>::Slot& callback)
{
    securedSignal_.connect(callback);
}

void CyberSecurityContract::connectNewCredentialsSignal(const kcl::Signal<bool>::Slot& callback)
{
    newCredentialsSignal_.connect(callback);
}

void CyberSecurityContract::connectSecurityTokenSignal(
    const kcl::Signal<OptionalToken>::Slot& callback)
{
    securityTokenSignal_.connect(callback);
}

std::string CyberSecurityContract::ipKey(const std::string& address)
{
    return "IP:" + addressForKey(address);
}

std::string CyberSecurityContract::ipPortKey(const std::string& address, int port)
{
    return ipKey(address) + ":" + std::to_string(port);
}

bool CyberSecurityContract::isIpSecured(const std::string& address)
{
    // In mode 0 the stored flags do not count and every address passes. In other modes an address
    // without a flag is refused.
    if (secureMode() == 0) {
        return true;
    }
    return board->read<bool>(group, ipKey(address), false);
}

void CyberSecurityContract::updateIpAllPortsAllowed(const std::string& address, bool allowed)
{
    board->updateWithLamda<bool>(group, ipKey(address), [allowed] { return allowed; });
    // The list is copied so that stateLock_ is free while the loop runs subscribers. Ports outside
    // the current list keep whatever flag they had.
    std::vector<int> ports;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        ports = tcpPorts_;
    }
    for (const int port : ports) {
        updateIpPortAllowed(address, port, allowed);
    }
}

void CyberSecurityContract::updateIpPortAllowed(const std::string& address, int port, bool allowed)
{
    board->updateWithLamda<bool>(group, ipPortKey(address, port), [allowed] { return allowed; });
}

void CyberSecurityContract::subscribeToIpPortAllowed(const std::string& address, int port,
                                                     const std::function<void(bool)>& callback)
{
    // A flag already stored reaches the callback before this returns, under the board's lock, so
    // the callback must not use the board then. A later subscription to the same flag replaces
    // this one.
    board->subscribeToUpdate<bool>(group, ipPortKey(address, port),
                                   [callback](const bool& allowed) { callback(allowed); });
}

void CyberSecurityContract::unsubscribeFromIpPortAllowed(const std::string& address, int port)
{
    // Not forced: of two subscriptions, the first call only lowers the count, and the second
    // removes the subscriber together with the stored flag.
    board->unsubscribe(group, ipPortKey(address, port), false);
}

void CyberSecurityContract::setTcpPortsVector(std::vector<int> ports)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    tcpPorts_ = std::move(ports);
}

void CyberSecurityContract::setRegisterConnectonCallback(const ConnectionCallback& callback)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    connectionCallback_ = callback;
}

void CyberSecurityContract::registerConnection(const std::string& address, int port, bool flag)
{
    // Called on a copy outside the lock, so the callback may itself install another one. Without a
    // callback the connection is ignored.
    ConnectionCallback callback;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        callback = connectionCallback_;
    }
    if (callback) {
        callback(address, port, flag);
    }
}

void CyberSecurityContract::registerUser(const std::string& key, const UserLogData& user)
{
    std::lock_guard<std::mutex> lock(usersLock_);
    // A second registration under the same key replaces the first record.
    users_[key] = user;
}

void CyberSecurityContract::unregisterUser(const std::string& key)
{
    std::lock_guard<std::mutex> lock(usersLock_);
    users_.erase(key);
}

bool CyberSecurityContract::userPresentForIp(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(usersLock_);
    return users_.count(key) != 0;
}

void CyberSecurityContract::setUserActivityLogger(const UserActivityLogger& logger)
{
    std::lock_guard<std::mutex> lock(usersLock_);
    userActivityLogger_ = logger;
}

bool CyberSecurityContract::isLoggerSetup()
{
    std::lock_guard<std::mutex> lock(usersLock_);
    return static_cast<bool>(userActivityLogger_);
}

Logger& CyberSecurityContract::userActivityLogger()
{
    UserActivityLogger logger;
    {
        std::lock_guard<std::mutex> lock(usersLock_);
        logger = userActivityLogger_;
    }
    return logger();
}

// The record is both input and output: its key is looked up, and a match overwrites the whole
// record. An unknown key or a null pointer changes nothing.
LogStream CyberSecurityContract::userActivityLogStream(LogLevel level, UserLogData* user)
{
    std::lock_guard<std::mutex> lock(usersLock_);
    if (user != nullptr) {
        const auto entry = users_.find(user->key);
        if (entry != users_.end()) {
            *user = entry->second;
        }
    }
    // Runs under usersLock_, so the installed function must not call the registry methods here. If
    // none is installed, the call throws std::bad_function_call.
    return userActivityLogger_().logStream(level);
}

LogStream CyberSecurityContract::userActivityLogStream(LogLevel level, const std::string& key)
{
    UserLogData user{key, std::string(), std::string()};
    LogStream stream = userActivityLogStream(level, &user);
    if (!user.userName.empty()) {
        stream << user.label << " user " << user.userName << " ";
    }
    stream << key << " ";
    return stream;
}

LogStream CyberSecurityContract::traceStream(const std::string& key)
{
    return userActivityLogStream(LogLevel::trace, key);
}

LogStream CyberSecurityContract::debugStream(const std::string& key)
{
    return userActivityLogStream(LogLevel::debug, key);
}

LogStream CyberSecurityContract::infoStream(const std::string& key)
{
    return userActivityLogStream(LogLevel::info, key);
}

LogStream CyberSecurityContract::warnStream(const std::string& key)
{
    return userActivityLogStream(LogLevel::warn, key);
}

LogStream CyberSecurityContract::errorStream(const std::string& key)
{
    return userActivityLogStream(LogLevel::error, key);
}

const std::string CyberSecurityContract::uuidStrCloudBufSeparator()
{
    return "dafe67b1-e438-02a6-d887-495174ba3717";
}

const std::string CyberSecurityContract::uuidStrEncryptedBufSeparator()
{
    return "8ccfa7d5-57ab-1e77-6fd3-0b313e08c8c3";
}

} // namespace messaging
} // namespace korvanta
