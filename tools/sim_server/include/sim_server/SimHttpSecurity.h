#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvanta::tavrix::sim {

// One account of the simulated security endpoint.
struct SimAccount
{
    std::string name;
    std::string type; // "Admin", "Editor" or "Viewer"
    std::string password;
    bool disabled = false;
    bool expired = false;
};

// One request as the endpoint received it: its "Q-Auth" and "Q-UUID" texts,
// the user whose digest answer was accepted (none when it was not) and its
// number among every request logged since the endpoint was made, from 1 (the
// log keeps only the newest: a reader follows it by these numbers). A request
// is logged once the endpoint has acted on it (its changes made, the stream
// mode and the notifications passed to the listeners), before its reply and
// the reply's delay.
struct SimHttpRequest
{
    std::string qAuth;
    std::string uuid;
    std::optional<std::string> user;
    std::uint64_t number = 0;
};

// The server's global security settings.
struct SimGlobalSettings
{
    bool secureTcp = true;
    bool expiryEnabled = false;
    int expiry = 365;
};

// The HTTP security endpoint of the simulated server: "GET /v2/login" with
// the command in "Q-Auth", digest authentication (MD5, qop "auth") against
// its accounts, and the answers in "Q-" reply headers, as the client's HTTP
// client expects them. "GetSecured" alone needs no authentication. Until an
// account exists the factory administrator (FACTORY_ADMIN_NAME and
// FACTORY_ADMIN_PASSWORD unless set) may log in; the first "SetCredentials"
// creates the first "Admin". Credential fields travel encrypted with the
// acting user's credential cipher. One request per connection; connections
// are served concurrently, each on a thread of its own (at most
// MAX_CONNECTIONS at once), and a request that has not arrived whole within
// REQUEST_TIMEOUT_MS of its connection is dropped, however it trickles in.
//
// A digest nonce serves one request: it is retired once an answer with it
// is accepted (a replayed answer is challenged again, stale), its nonce
// count must be a count, and it expires after NONCE_LIFETIME_MS. Nonces
// carry their issue time, a serial and a keyed digest of both, so a flood of
// challenges displaces none.
//
// Threads: start and stop on one thread; every other member from any thread.
// The listeners run on threads of their own. The callbacks run on a
// connection thread, after the endpoint's lock is released.
class SimHttpSecurity
{
public:
    static constexpr std::uint16_t DEFAULT_PORT = 8080;
    static constexpr const char* FACTORY_ADMIN_NAME = "admin";
    static constexpr const char* FACTORY_ADMIN_PASSWORD = "admin";
    static constexpr const char* DEFAULT_TOKEN =
        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    static constexpr int MAX_CONNECTIONS = 16;
    static constexpr int REQUEST_TIMEOUT_MS = 1000;
    static constexpr std::int64_t NONCE_LIFETIME_MS = 60000;
    // The request log keeps the newest requests within both bounds.
    static constexpr std::size_t MAX_LOGGED_REQUESTS = 4096;
    static constexpr std::size_t MAX_LOGGED_BYTES = 4 * 1024 * 1024;
    static constexpr const char* REALM = "tavrix-sim";

    SimHttpSecurity() = default;
    ~SimHttpSecurity();
    SimHttpSecurity(const SimHttpSecurity&) = delete;
    SimHttpSecurity& operator=(const SimHttpSecurity&) = delete;

    // Listens on address:port (0 picks a free port; after a stop, 0 takes the
    // port of the previous start again). Throws std::runtime_error when the
    // port cannot be taken.
    void start(const std::string& address = "127.0.0.1", std::uint16_t port = DEFAULT_PORT);
    // Closes the listener and waits for every connection thread.
    void stop();

    void setSecured(bool secured);
    bool secured() const;
    std::uint16_t port() const { return port_.load(); }
    // "GetSecured" questions answered since construction.
    int questions() const { return questions_.load(); }

    // Accounts: replaced as a whole. readAccounts parses an accounts file,
    // one account a line: name, type, password and optionally "disabled" or
    // "expired", separated by white space; a line starting with "#" is a
    // comment. It throws std::runtime_error naming the line it cannot read.
    void setAccounts(const std::vector<SimAccount>& accounts);
    std::vector<SimAccount> accounts() const;
    static std::vector<SimAccount> readAccounts(const std::string& path);
    void setFactoryAdmin(const std::string& name, const std::string& password);
    // The token "GetToken" answers: 64 lowercase hexadecimal digits.
    void setToken(const std::string& hexToken);
    std::string token() const;
    SimGlobalSettings globalSettings() const;
    void setGlobalSettings(const SimGlobalSettings& settings);

    // Whether the data stream must be encrypted: secured and "secureTcp".
    bool streamEncrypted() const;
    // Called with streamEncrypted() whenever a command may have changed it.
    void setStreamModeListener(std::function<void(bool encrypted)> listener);
    // Called with the "Security"/"State" JSON notification after every
    // command that changes users or the secured mode.
    void setSecurityPushListener(std::function<void(const std::string& json)> listener);

    // Test hooks.
    void setBasicChallenge(bool basic);
    void setChallengeGetSecured(bool challenge);
    void setMalformedToken(bool malformed);
    // Delays the replies of every request holding the command (its name
    // before the first ":").
    void setReplyDelay(const std::string& command, std::chrono::milliseconds delay);
    std::vector<SimHttpRequest> requestLog() const;
    void clearRequestLog();
    // A request's "Q-Auth" text for a log, its encrypted credential fields
    // as "***": they are keyed by the sender's password, so a reader of the
    // log could test guesses of it against them. An empty field (no new
    // password) stays empty.
    static std::string withoutSecrets(const std::string& qAuth);

    // A finished reply, for the connection code.
    struct Reply
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::chrono::milliseconds delay{0};
    };
    // Answers one request given its head (request line and headers).
    Reply answer(const std::string& head);

private:
    struct Acting;
    struct Outcome;

    void run();
    void serve(int connection);
    Reply authenticateAndRun(const std::string& head, const std::vector<std::string>& commands,
                             SimHttpRequest& logged, std::vector<std::string>& pushes,
                             bool& streamChanged);
    Reply challenge(bool stale);
    std::string issueNonce();
    // Whether a nonce may serve an answer with that nonce count.
    enum class NonceState { Usable, Unknown, Stale };
    NonceState checkNonce(const std::string& nonce, const std::string& count) const;
    void retireNonce(const std::string& nonce);
    void logRequest(SimHttpRequest logged);
    void runCommand(const std::string& command, const Acting& acting, const std::string& uuid,
                    Reply& reply, std::vector<std::string>& pushes, bool& streamChanged);
    std::string securityState(const std::string& uuid, const std::string& user,
                              const std::string& command, bool credsChange) const;

    mutable std::mutex mutex_;
    bool secured_ = false;
    std::vector<SimAccount> accounts_;
    std::string factoryName_ = FACTORY_ADMIN_NAME;
    std::string factoryPassword_ = FACTORY_ADMIN_PASSWORD;
    std::string token_ = DEFAULT_TOKEN;
    SimGlobalSettings settings_;
    std::string nonceKey_;
    std::uint32_t nonceSerial_ = 0;
    // Retired nonces by issue time; those issued before the floor are all
    // refused, so that the set stays bounded.
    std::set<std::pair<std::int64_t, std::string>> usedNonces_;
    std::int64_t nonceFloor_ = -1;
    bool basicChallenge_ = false;
    bool challengeGetSecured_ = false;
    bool malformedToken_ = false;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::deque<SimHttpRequest> log_;
    std::size_t logBytes_ = 0;
    std::uint64_t logged_ = 0;
    std::function<void(bool)> streamListener_;
    std::function<void(const std::string&)> pushListener_;

    std::atomic<std::uint16_t> port_{0};
    std::atomic<int> questions_{0};
    std::atomic<bool> stopping_{false};
    int listener_ = -1;
    std::thread thread_;
    std::mutex connectionsMutex_;
    std::condition_variable connectionsChanged_;
    int connections_ = 0;
};

} // namespace korvanta::tavrix::sim
