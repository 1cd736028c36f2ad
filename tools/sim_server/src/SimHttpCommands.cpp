// What the simulated security endpoint answers: authentication, the
// "Q-Auth" commands and their reply headers, and the account file.
#include "sim_server/SimHttpSecurity.h"

#include "SimHttpText.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvanta::tavrix::sim {

using namespace http_text;

// The identity a request was authenticated as, copied rather than referenced. Commands of the same
// request may change or remove the account, and replies are still encrypted with the password the
// client logged in with. factory marks the built-in administrator, who has no entry in accounts_.
struct SimHttpSecurity::Acting
{
    std::string name;
    std::string type;
    std::string password;
    bool factory = false;
};

namespace {

// Retired nonces kept at most; beyond, the oldest give way to the floor.
constexpr std::size_t MAX_USED_NONCES = 65536;
constexpr std::size_t NONCE_TIME_DIGITS = 16;
// A serial after the time: two challenges in one millisecond (two clients
// at once) would otherwise get the same nonce, and the second answer with
// it would be refused as a replay.
constexpr std::size_t NONCE_SERIAL_DIGITS = 8;
// With these lengths a nonce is 24 digits of time and serial followed by the 32 digits of an MD5,
// 56 in all.
constexpr std::size_t NONCE_PREFIX_DIGITS = NONCE_TIME_DIGITS + NONCE_SERIAL_DIGITS;

// Nonce ages are measured on the steady clock, so setting the system time neither expires a nonce
// nor extends its life.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes lower-case digits only and refuses empty text. Callers rely on it before std::stoull and
// std::stoul, which would throw on text without digits and would accept a sign or leading blanks.
bool isHex(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isAdmin(const std::string& type) { return type == "Admin"; }

std::string flag(bool value) { return value ? "true" : "false"; }

// Sets a header, replacing an earlier one of exactly the same name. That lets a later step
// override a default, as when a disabled account turns the "true" that challenge wrote for
// Q-UserEnabled into "false".
void header(SimHttpSecurity::Reply& reply, const std::string& name, const std::string& value)
{
    for (auto& entry : reply.headers) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    reply.headers.emplace_back(name, value);
}

// A status other than 200 also makes authenticateAndRun skip the remaining commands of the
// request.
void fail(SimHttpSecurity::Reply& reply, int status, const std::string& why)
{
    reply.status = status;
    header(reply, "Q-ErrInfo", why);
}

// A flag of the edited settings: a JSON boolean, or its text.
bool readFlag(const boost::property_tree::ptree& tree, const std::string& key, bool current)
{
    // The property tree stores a JSON true and the string "true" as the same text, so one
    // comparison covers both. A missing key keeps the current value; any other text throws, which
    // runCommand answers with status 400.
    const auto value = tree.get_optional<std::string>(key);
    if (!value)
        return current;
    if (*value == "true")
        return true;
    if (*value == "false")
        return false;
    throw std::runtime_error(key + " must be true or false");
}

} // namespace

// --- configuration ---

void SimHttpSecurity::setSecured(bool secured)
{
    // The listener is copied under the lock and called after its release. mutex_ is not recursive,
    // so a listener that asked this object for its state would otherwise block itself.
    std::function<void(bool)> listener;
    bool encrypted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the value it already has tells the listener nothing.
        if (secured_ == secured)
            return;
        secured_ = secured;
        listener = streamListener_;
        encrypted = secured_ && settings_.secureTcp;
    }
    if (listener)
        listener(encrypted);
}

bool SimHttpSecurity::secured() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return secured_;
}

void SimHttpSecurity::setAccounts(const std::vector<SimAccount>& accounts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_ = accounts;
}

std::vector<SimAccount> SimHttpSecurity::accounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accounts_;
}

std::vector<SimAccount> SimHttpSecurity::readAccounts(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read the accounts file " + path);
    std::vector<SimAccount> accounts;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // Fields are separated by white space, so neither a name nor a password can contain
        // blanks. The line "ops Admin a#1 disabled" gives the password a#1 and sets disabled; a
        // blank line has no name and is skipped.
        std::istringstream fields(line);
        SimAccount account;
        // Passwords may hold "#": only a whole line is a comment.
        if (!(fields >> account.name) || account.name[0] == '#')
            continue;
        std::string mark;
        if (!(fields >> account.type >> account.password))
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": expected a name, a type and a password");
        while (fields >> mark) {
            if (mark == "disabled")
                account.disabled = true;
            else if (mark == "expired")
                account.expired = true;
            else
                throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown mark " +
                                         mark);
        }
        accounts.push_back(account);
    }
    return accounts;
}

void SimHttpSecurity::setFactoryAdmin(const std::string& name, const std::string& password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    factoryName_ = name;
    factoryPassword_ = password;
}

void SimHttpSecurity::setToken(const std::string& hexToken)
{
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = lower(hexToken);
}

std::string SimHttpSecurity::token() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

SimGlobalSettings SimHttpSecurity::globalSettings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void SimHttpSecurity::setGlobalSettings(const SimGlobalSettings& settings)
{
    // Only stores the settings; the stream listener is not called here, while the
    // EditGlobalSettings command does lead to a call.
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

bool SimHttpSecurity::streamEncrypted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return secured_ && settings_.secureTcp;
}

void SimHttpSecurity::setStreamModeListener(std::function<void(bool)> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    streamListener_ = std::move(listener);
}

void SimHttpSecurity::setSecurityPushListener(std::function<void(const std::string&)> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pushListener_ = std::move(listener);
}

void SimHttpSecurity::setBasicChallenge(bool basic)
{
    std::lock_guard<std::mutex> lock(mutex_);
    basicChallenge_ = basic;
}

void SimHttpSecurity::setChallengeGetSecured(bool challenge)
{
    std::lock_guard<std::mutex> lock(mutex_);
    challengeGetSecured_ = challenge;
}

void SimHttpSecurity::setMalformedToken(bool malformed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    malformedToken_ = malformed;
}

void SimHttpSecurity::setReplyDelay(const std::string& command, std::chrono::milliseconds delay)
{
    // The key is the command's name without its arguments, the form in which answer looks it up. A
    // second call for the same command replaces the first delay.
    std::lock_guard<std::mutex> lock(mutex_);
    delays_[command] = delay;
}

std::vector<SimHttpRequest> SimHttpSecurity::requestLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<SimHttpRequest>(log_.begin(), log_.end());
}

void SimHttpSecurity::clearRequestLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping with an empty deque also gives up its memory, which clear() need not do. logged_ is
    // left alone, so the numbering of requests continues.
    std::deque<SimHttpRequest>().swap(log_);
    logBytes_ = 0;
}

// The caller holds mutex_. logBytes_ follows the text sizes of the entries in log_, so each entry
// is subtracted with the same measure by which it was added. The newest request stays even when it
// exceeds the byte limit by itself.
void SimHttpSecurity::logRequest(SimHttpRequest logged)
{
    const auto size = [](const SimHttpRequest& r) {
        return r.qAuth.size() + r.uuid.size() + (r.user ? r.user->size() : 0);
    };
    logged.number = ++logged_;
    logBytes_ += size(logged);
    log_.push_back(std::move(logged));
    // A long run, or a peer sending large commands, must not grow the log without end.
    while (log_.size() > 1 && (log_.size() > MAX_LOGGED_REQUESTS || logBytes_ > MAX_LOGGED_BYTES)) {
        logBytes_ -= size(log_.front());
        log_.pop_front();
    }
}

// --- answers ---

SimHttpSecurity::Reply SimHttpSecurity::answer(const std::string& head)
{
    Reply reply;
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const std::vector<std::string> words = split(requestLine, ' ');
    const std::string path = words.size() > 1 ? words[1] : std::string();
    // The path must be exactly /v2/login or continue with a query: "/v2/login?a=1" passes and
    // "/v2/login2" does not. Together with a missing Q-Auth, everything else gets status 400 and
    // is not logged.
    const bool isLogin = words.size() == 3 && words[0] == "GET" &&
                         (path == "/v2/login" || path.rfind("/v2/login?", 0) == 0);
    const std::string qAuth = headerValue(head, "Q-Auth");
    if (!isLogin || qAuth.empty()) {
        reply.status = 400;
        header(reply, "Q-UserEnabled", "true");
        return reply;
    }
    SimHttpRequest logged{qAuth, headerValue(head, "Q-UUID"), std::nullopt, 0};
    const std::vector<std::string> commands = split(qAuth, '\t');
    // Filled while the lock is held and acted on after its release, so that the listeners run
    // without it.
    std::vector<std::string> pushes;
    bool streamChanged = false;
    std::function<void(bool)> streamListener;
    std::function<void(const std::string&)> pushListener;
    bool encrypted = false;
    {
        // One lock spans all commands of the request, so no other request sees them half done.
        std::lock_guard<std::mutex> lock(mutex_);
        // Alone, GetSecured is answered without authentication, so a client can learn whether
        // security is on before it has a user. Among other commands it goes through authentication
        // like them.
        if (commands.size() == 1 && commands[0] == "GetSecured") {
            ++questions_;
            if (challengeGetSecured_)
                reply = challenge(false);
            header(reply, "Q-Secured", flag(secured_));
            header(reply, "Q-UserPresent", flag(!accounts_.empty()));
            header(reply, "Q-UserEnabled", "true");
        } else {
            reply = authenticateAndRun(head, commands, logged, pushes, streamChanged);
        }
        // The delay is the longest one set for any command of the request, not their sum, and it
        // applies to refused requests too. It is only noted in the reply; nothing waits here.
        for (const std::string& command : commands) {
            const auto delay = delays_.find(command.substr(0, command.find(':')));
            if (delay != delays_.end())
                reply.delay = std::max(reply.delay, delay->second);
        }
        streamListener = streamListener_;
        pushListener = pushListener_;
        encrypted = secured_ && settings_.secureTcp;
    }
    // The listener hears of a changed mode before the pushes go out, and of the mode as it stood
    // when the commands had finished.
    if (streamChanged && streamListener)
        streamListener(encrypted);
    if (pushListener) {
        for (const std::string& push : pushes)
            pushListener(push);
    }
    // Logged once the stream runs as the request left it and its
    // notifications are pushed: a test waiting for the line may count on both.
    std::lock_guard<std::mutex> lock(mutex_);
    logRequest(std::move(logged));
    return reply;
}

// Builds a 401 reply in the scheme currently set, with a new nonce for each Digest challenge.
// stale=true tells a Digest client to repeat the request with the new nonce instead of asking the
// user for the password again. The caller holds mutex_.
SimHttpSecurity::Reply SimHttpSecurity::challenge(bool stale)
{
    Reply reply;
    reply.status = 401;
    if (basicChallenge_) {
        header(reply, "WWW-Authenticate", std::string("Basic realm=\"") + REALM + "\"");
    } else {
        const std::string nonce = issueNonce();
        header(reply, "WWW-Authenticate",
               std::string("Digest realm=\"") + REALM +
                   "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\", opaque=\"" +
                   md5Hex(REALM) + "\"" + (stale ? ", stale=true" : ""));
    }
    header(reply, "Q-UserEnabled", "true");
    return reply;
}

std::string SimHttpSecurity::issueNonce()
{
    // The key is made on first use. Until then checkNonce finds it empty and treats every nonce as
    // unknown.
    if (nonceKey_.empty())
        nonceKey_ = randomHex();
    char prefix[NONCE_PREFIX_DIGITS + 1];
    // A time of 1000 ms and serial 1 give 00000000000003e8 followed by 00000001. The MD5 over key
    // and prefix lets checkNonce recognise its own nonces without a list of those issued.
    std::snprintf(prefix, sizeof prefix, "%016llx%08x", static_cast<unsigned long long>(steadyMs()),
                  static_cast<unsigned>(nonceSerial_++));
    return prefix + md5Hex(nonceKey_ + ":" + prefix);
}

SimHttpSecurity::NonceState SimHttpSecurity::checkNonce(const std::string& nonce,
                                                        const std::string& count) const
{
    // The length and digit tests come first because the later steps cut the text at fixed places
    // and convert it to numbers.
    if (nonce.size() != NONCE_PREFIX_DIGITS + 32 || !isHex(nonce) || nonceKey_.empty() ||
        nonce.substr(NONCE_PREFIX_DIGITS) !=
            md5Hex(nonceKey_ + ":" + nonce.substr(0, NONCE_PREFIX_DIGITS)))
        return NonceState::Unknown;
    const auto issued =
        static_cast<std::int64_t>(std::stoull(nonce.substr(0, NONCE_TIME_DIGITS), nullptr, 16));
    // The count of a nonce's first use is 1: a nonce serves one request.
    if (count.size() != 8 || !isHex(count) || std::stoul(count, nullptr, 16) == 0)
        return NonceState::Unknown;
    // These nonces were issued here but can no longer be used: too old, at or below the floor, or
    // already spent. With a floor of 5000, one issued at 5000 is stale, while one issued at 5001
    // is still looked up among the used ones. A repeated nonce is caught by this lookup, whatever
    // count came with it.
    if (steadyMs() - issued > NONCE_LIFETIME_MS || issued <= nonceFloor_ ||
        usedNonces_.count({issued, nonce}) != 0)
        return NonceState::Stale;
    return NonceState::Usable;
}

void SimHttpSecurity::retireNonce(const std::string& nonce)
{
    // The nonce must have passed checkNonce, which guarantees the digits read here.
    const auto issued =
        static_cast<std::int64_t>(std::stoull(nonce.substr(0, NONCE_TIME_DIGITS), nullptr, 16));
    usedNonces_.emplace(issued, nonce);
    // Expired nonces are refused by their age: they need not be kept.
    const std::int64_t expired = steadyMs() - NONCE_LIFETIME_MS;
    // The set is ordered by issue time, so begin() is the oldest. Each removal raises the floor,
    // since a removed nonce can no longer be found among the used ones and has to be refused by
    // its time. Unused nonces of the same age or older are refused with it, and their clients
    // repeat the request with a new one.
    while (!usedNonces_.empty() &&
           (usedNonces_.begin()->first < expired || usedNonces_.size() > MAX_USED_NONCES)) {
        nonceFloor_ = std::max(nonceFloor_, usedNonces_.begin()->first);
        usedNonces_.erase(usedNonces_.begin());
    }
}

SimHttpSecurity::Reply SimHttpSecurity::authenticateAndRun(const std::string& head,
                                                           const std::vector<std::string>& commands,
                                                           SimHttpRequest& logged,
                                                           std::vector<std::string>& pushes,
                                                           bool& streamChanged)
{
    const std::string authorization = headerValue(head, "Authorization");
    // Schemes are compared in lower case. A missing header gives an empty scheme, and a scheme
    // other than the one set is challenged whatever it contains.
    const std::string scheme = lower(authorization.substr(0, authorization.find(' ')));
    std::string user;
    std::string claimed; // a Basic password, or empty for Digest
    std::map<std::string, std::string> digest;
    if (scheme == "digest" && !basicChallenge_) {
        digest = authParameters(authorization);
        // operator[] yields an empty string for a parameter that was not sent, which then fails
        // the comparisons below.
        user = digest["username"];
        const NonceState nonce = checkNonce(digest["nonce"], digest["nc"]);
        if (nonce != NonceState::Usable || digest["qop"] != "auth" || digest["realm"] != REALM)
            return challenge(nonce == NonceState::Stale);
    } else if (scheme == "basic" && basicChallenge_) {
        const std::string pair = base64Decode(authorization.substr(authorization.find(' ') + 1));
        // The split is at the first colon, so a password may contain colons and a name may not:
        // "ops:a:b" is the user ops with the password a:b.
        user = pair.substr(0, pair.find(':'));
        claimed =
            pair.find(':') == std::string::npos ? std::string() : pair.substr(pair.find(':') + 1);
    } else {
        return challenge(false);
    }

    Acting acting;
    SimAccount* account = nullptr;
    // The factory administrator can log in only while there are no accounts. As soon as the first
    // one is stored, that login is challenged like an unknown name.
    if (accounts_.empty()) {
        if (user != factoryName_)
            return challenge(false);
        acting = Acting{factoryName_, "Admin", factoryPassword_, true};
    } else {
        const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                        [&user](const SimAccount& a) { return a.name == user; });
        if (found == accounts_.end())
            return challenge(false);
        // Points into accounts_, which the commands may grow or shrink. It is used only before the
        // command loop and must not be read after it.
        account = &*found;
        acting = Acting{found->name, found->type, found->password, false};
    }
    // For Digest the expected response is computed as
    // MD5(MD5(user:realm:password):nonce:nc:cnonce:auth:MD5(GET:uri)). The method can be fixed
    // because answer lets nothing but GET through.
    const bool valid =
        scheme == "basic"
            ? claimed == acting.password
            : digest["response"] ==
                  md5Hex(md5Hex(user + ":" + REALM + ":" + acting.password) + ":" +
                         digest["nonce"] + ":" + digest["nc"] + ":" + digest["cnonce"] +
                         ":auth:" + md5Hex("GET:" + digest["uri"]));
    if (!valid)
        return challenge(false);
    // The nonce is spent once the response has proved right and before the account's state is
    // looked at, so the login of a disabled or expired account uses it up too.
    if (scheme == "digest")
        retireNonce(digest["nonce"]);
    // Only a client that knows the password learns that the account is disabled. logged.user is
    // still unset here, so the log shows this request without a user.
    if (account && account->disabled) {
        Reply reply = challenge(false);
        header(reply, "Q-UserEnabled", "false");
        return reply;
    }
    logged.user = acting.name;
    Reply reply;
    header(reply, "Q-UserEnabled", "true");
    // An expired account is authenticated and logged under its name, but none of its commands run,
    // not even a change of its own password.
    if (account && account->expired) {
        header(reply, "Q-UserExpired", "true");
        return reply;
    }
    // Commands run in the order sent. When one fails with a status, the rest are skipped, but the
    // changes of those before it stay.
    for (const std::string& command : commands) {
        runCommand(command, acting, logged.uuid, reply, pushes, streamChanged);
        if (reply.status != 200)
            break;
    }
    return reply;
}

// Reads secured_, so the caller holds mutex_ and calls it after the change it reports. The flags
// travel as quoted text, and an unsecured server is reported as "none" rather than "false".
std::string SimHttpSecurity::securityState(const std::string& uuid, const std::string& user,
                                           const std::string& command, bool credsChange) const
{
    return std::string(R"({"group": "Security", "command": {"id": "State", "params": {)") +
           R"("secured": )" + jsonString(secured_ ? "true" : "none") + R"(, "clientUUID": )" +
           jsonString(uuid) + R"(, "userName": )" + jsonString(user) + R"(, "srvrCmd": )" +
           jsonString(command) + R"(, "credsChange": )" + jsonString(flag(credsChange)) + "}}}";
}

std::string SimHttpSecurity::withoutSecrets(const std::string& qAuth)
{
    const std::vector<std::string> commands = split(qAuth, '\t');
    std::string text;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const std::vector<std::string> fields = split(commands[c], ':');
        // Fields from first up to, but not including, last are hidden; the range starts out empty.
        // "SetCredentials:ops:ab12:Admin" has four fields, so only the third is replaced, giving
        // "SetCredentials:ops:***:Admin".
        std::size_t first = fields.size();
        std::size_t last = fields.size();
        if (fields[0] == "SetCredentials") {
            // name, password, type; anything else is hidden past the name.
            first = 2;
            last = fields.size() == 4 ? 3 : fields.size();
        } else if (fields[0] == "EditGlobalSettings") {
            first = 1;
        }
        text += (c == 0 ? "" : "\t") + fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) {
            // An empty field stays empty, so the text still shows that no password was given.
            const bool hidden = i >= first && i < last && !fields[i].empty();
            text += ":" + (hidden ? std::string("***") : fields[i]);
        }
    }
    return text;
}

// Runs one command with mutex_ held by the caller. Queries open to every authenticated user come
// first, then the check for administrators, then the commands behind it. The number of arguments
// is part of each match, so a known name with a wrong count ends at the last branch as unknown.
// Pushes are only collected; answer hands them to the listener.
void SimHttpSecurity::runCommand(const std::string& command, const Acting& acting,
                                 const std::string& uuid, Reply& reply,
                                 std::vector<std::string>& pushes, bool& streamChanged)
{
    const std::vector<std::string> fields = split(command, ':');
    const std::string& name = fields[0];
    const auto argumentCount = fields.size() - 1;
    const auto findAccount = [this](const std::string& user) {
        return std::find_if(accounts_.begin(), accounts_.end(),
                            [&user](const SimAccount& a) { return a.name == user; });
    };

    if (name == "GetToken" && argumentCount == 0) {
        // The malformed form is cut to ten characters and ends in letters that are not hexadecimal
        // digits.
        header(reply, "Q-Token", malformedToken_ ? token_.substr(0, 10) + "xyz" : token_);
        header(reply, "Q-UserType", acting.type);
        header(reply, "Q-UserName", acting.name);
        return;
    }
    if (name == "GetSecured" && argumentCount == 0) {
        header(reply, "Q-Secured", flag(secured_));
        header(reply, "Q-UserPresent", flag(!accounts_.empty()));
        return;
    }
    // Anyone may change their own password, keeping their type.
    const bool ownPassword = name == "SetCredentials" && argumentCount == 3 &&
                             fields[1] == acting.name && fields[3] == acting.type &&
                             !acting.factory;
    // From here on the user is an administrator or is changing their own password, so the branches
    // below do not check the type again.
    if (!isAdmin(acting.type) && !ownPassword) {
        fail(reply, 403, "Not allowed for the user type " + acting.type);
        return;
    }

    if (name == "SetSecured" && argumentCount == 1) {
        // Any argument but "true" switches security off. The member is set directly because
        // setSecured would lock mutex_ a second time; streamChanged makes answer call the listener
        // later.
        secured_ = fields[1] == "true";
        streamChanged = true;
        header(reply, "Q-SetSecured", "Ok");
        header(reply, "Q-UserPresent", flag(!accounts_.empty()));
        pushes.push_back(securityState(uuid, acting.name, "SetSecured", false));
    } else if (name == "ListUsers" && argumentCount == 0) {
        std::string users;
        for (const SimAccount& account : accounts_) {
            users += (users.empty() ? "" : ", ") + jsonString(account.name) + R"(: {"userType": )" +
                     jsonString(account.type) + R"(, "enabled": )" +
                     jsonString(flag(!account.disabled)) + "}";
        }
        // Encrypted with the name and password of the acting user, so only that user's client can
        // read it. The list itself carries no passwords.
        header(reply, "Q-UserList",
               encryptFor(acting.name, acting.password, R"({"users": {)" + users + "}}"));
    } else if (name == "GetGlobalSettings" && argumentCount == 0) {
        const std::string text = R"({"settings": {"secureTcp": )" +
                                 jsonString(flag(settings_.secureTcp)) + R"(, "expiryEnabled": )" +
                                 jsonString(flag(settings_.expiryEnabled)) + R"(, "expiry": )" +
                                 std::to_string(settings_.expiry) + "}}";
        header(reply, "Q-GlobalSettings", encryptFor(acting.name, acting.password, text));
    } else if (name == "EditGlobalSettings" && argumentCount == 1) {
        const std::string text = decryptFor(acting.name, acting.password, fields[1]);
        try {
            boost::property_tree::ptree tree;
            std::istringstream input(text);
            boost::property_tree::read_json(input, tree);
            // The settings may come wrapped in "settings", the form GetGlobalSettings sends, or
            // bare.
            if (const auto nested = tree.get_child_optional("settings"))
                tree = *nested;
            // Changes are made to a copy and stored only after every check, so a refused edit
            // leaves settings_ as it was. Keys that are not sent keep their current values.
            SimGlobalSettings edited = settings_;
            edited.secureTcp = readFlag(tree, "secureTcp", edited.secureTcp);
            edited.expiryEnabled = readFlag(tree, "expiryEnabled", edited.expiryEnabled);
            // Unlike the flags, an expiry that does not read as a number keeps the current value
            // instead of failing.
            edited.expiry = tree.get<int>("expiry", edited.expiry);
            if (edited.expiry < 1) {
                fail(reply, 400, "The expiry must be at least one day");
                return;
            }
            settings_ = edited;
            streamChanged = true;
        } catch (const std::exception& error) {
            fail(reply, 400, std::string("Cannot read the settings: ") + error.what());
        }
    } else if (name == "EnableUser" && argumentCount == 2) {
        const auto target = findAccount(fields[1]);
        if (target == accounts_.end()) {
            fail(reply, 400, "No user " + fields[1]);
            return;
        }
        // Any argument but "true" disables the account. The mark is looked at during
        // authentication, so it takes effect with the user's next request.
        target->disabled = fields[2] != "true";
        pushes.push_back(securityState(
            uuid, fields[1], target->disabled ? "EnableUser(false)" : "EnableUser(true)", false));
    } else if (name == "RenameUser" && argumentCount == 2) {
        const auto target = findAccount(fields[1]);
        // Renaming an account to its present name is refused as well, because the name is found in
        // use. The refusal is told in headers and leaves the status alone, so later commands of
        // the request still run.
        if (target == accounts_.end() || fields[2].empty() ||
            findAccount(fields[2]) != accounts_.end()) {
            header(reply, "Q-CredentialsSet", "false");
            header(reply, "Q-ErrInfo", "Cannot rename " + fields[1] + " to " + fields[2]);
            return;
        }
        target->name = fields[2];
        header(reply, "Q-CredentialsSet", "rename");
        // The push carries the old name, by which the clients know the account.
        pushes.push_back(securityState(uuid, fields[1], "RenameUser", false));
    } else if (name == "SetCredentials" && argumentCount == 3) {
        const std::string& user = fields[1];
        const auto target = findAccount(user);
        const bool adding = target == accounts_.end();
        std::string password;
        // An empty password field means that an existing account keeps its password. One that was
        // sent but decrypts to nothing is refused, so it cannot be mistaken for that case.
        if (!fields[2].empty()) {
            password = decryptFor(acting.name, acting.password, fields[2]);
            if (password.empty()) {
                header(reply, "Q-CredentialsSet", "false");
                header(reply, "Q-ErrInfo", "The password does not decrypt");
                return;
            }
        }
        // Refuses an empty name, a new user without a password, and a change to another
        // administrator. target is read only when the account exists, as it is end() otherwise.
        if (user.empty() || (adding && password.empty()) ||
            (!adding && isAdmin(target->type) && user != acting.name)) {
            header(reply, "Q-CredentialsSet", "false");
            header(reply, "Q-ErrInfo", "Cannot set the credentials of " + user);
            return;
        }
        // The factory administrator's first user is the first administrator.
        const std::string type = acting.factory ? "Admin" : fields[3];
        if (adding) {
            // push_back may move the accounts and leaves target invalid, so the lines after this
            // branch use adding, user and password instead.
            accounts_.push_back(SimAccount{user, type, password, false, false});
        } else {
            target->type = type;
            if (!password.empty())
                target->password = password;
        }
        header(reply, "Q-CredentialsSet", adding ? "add" : "update");
        // The last argument is true only when a password was set, not when just the type changed.
        pushes.push_back(securityState(uuid, user, "SetCredentials", !password.empty()));
    } else if (name == "DeleteCredentials" && argumentCount == 1) {
        const auto target = findAccount(fields[1]);
        if (target == accounts_.end()) {
            fail(reply, 400, "No user " + fields[1]);
            return;
        }
        // Removing the last account leaves the list empty, and the factory administrator can log
        // in again. The push takes the name from the command, since target is invalid after the
        // erase.
        accounts_.erase(target);
        pushes.push_back(securityState(uuid, fields[1], "DeleteCredentials", false));
    } else {
        fail(reply, 400, "Unknown command " + command);
    }
}

} // namespace korvanta::tavrix::sim
