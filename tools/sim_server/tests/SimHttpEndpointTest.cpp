// The simulated HTTP security endpoint driven as the client drives it: a
// QNetworkAccessManager that answers digest challenges through
// QAuthenticator, and the client's credential cipher for the encrypted fields.
#include "sim_server/SimHttpSecurity.h"

#include "security/HttpCredentialCipher.h"

#include <gtest/gtest.h>

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvanta::tavrix::http_client::decryptReplyMap;
using korvanta::tavrix::http_client::encryptCredential;
using korvanta::tavrix::sim::SimAccount;
using korvanta::tavrix::sim::SimHttpSecurity;

// A copy of what a test checks in a reply, so it stays valid after the request and its
// QNetworkReply are gone.
struct Answer
{
    int status = 0;
    std::map<std::string, std::string> headers;

    // A missing header reads as "<absent>" rather than as an empty text, so a test can expect a
    // header to be missing and tell that from one sent empty. Looking up a name adds nothing to
    // the map.
    std::string operator[](const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string("<absent>") : found->second;
    }
};

// One GET of the login URL in flight, answering one challenge with user and
// password (none when user is empty), as the client's worker does.
class Request
{
public:
    // The request is sent from the constructor and collected by wait(), which lets a test keep two
    // in flight. Each has its own network manager, because a shared one would remember credentials
    // and could log a later request in with an earlier user.
    Request(std::uint16_t port, const std::string& qAuth, const QString& user,
            const QString& password, const QByteArray& uuid = "uuid-1")
    {
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/v2/login").arg(port)));
        request.setRawHeader("Q-Auth", QByteArray::fromStdString(qAuth));
        request.setRawHeader("Q-UUID", uuid);
        QObject::connect(&network_, &QNetworkAccessManager::authenticationRequired,
                         [this, user, password](QNetworkReply*, QAuthenticator* authenticator) {
                             // Leaving the authenticator untouched makes Qt finish the reply with
                             // the 401 it got. A second challenge means the password was refused;
                             // answering it again with the same one would only repeat the
                             // exchange.
                             if (answered_ || user.isEmpty())
                                 return;
                             answered_ = true;
                             authenticator->setUser(user);
                             authenticator->setPassword(password);
                         });
        reply_.reset(network_.get(request));
    }

    // Runs a local event loop until the reply is finished, then copies status and headers.
    Answer wait()
    {
        // The reply may have finished while another request's loop was running. Its signal would
        // then be past, and a loop started now would not end.
        if (!reply_->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply_.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        Answer answer;
        // Without an HTTP response, as when the connection fails, the attribute is empty and the
        // status becomes 0, which matches no expected status.
        answer.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& pair : reply_->rawHeaderPairs())
            answer.headers[pair.first.toStdString()] = pair.second.toStdString();
        return answer;
    }

private:
    // Declared before reply_ so that it is destroyed after it: the manager is the parent of its
    // replies and would otherwise delete the one that reply_ still owns.
    QNetworkAccessManager network_;
    bool answered_ = false;
    std::unique_ptr<QNetworkReply> reply_;
};

// One request from start to end, for tests that need no overlap.
Answer ask(std::uint16_t port, const std::string& qAuth, const QString& user,
           const QString& password, const QByteArray& uuid = "uuid-1")
{
    return Request(port, qAuth, user, password, uuid).wait();
}

// The user and password are those of the sender, not of the account being changed: when admin01
// sets a password for editor1, the field is sealed with the name and password of admin01.
std::string sealed(const QString& user, const QString& password, const QString& text)
{
    return encryptCredential(user, password, text).toStdString();
}

// Two administrators, so that one can try to change the other, a viewer for the missing rights,
// and one account each that is disabled (gone001) and expired (old0001).
const std::vector<SimAccount> ACCOUNTS = {
    {"admin01", "Admin", "Admin#001", false, false},
    {"admin02", "Admin", "Admin#002", false, false},
    {"viewer1", "Viewer", "Viewer#01", false, false},
    {"gone001", "Editor", "Gone#0001", true, false},
    {"old0001", "Viewer", "Old#00001", false, true},
};

class SimHttpEndpointTest : public ::testing::Test
{
protected:
    // Qt's network classes need an application object. It keeps references to argc and argv, so
    // these are static and outlive this function. One that already exists is used as it is.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "sim_http_endpoint_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        endpoint.setAccounts(ACCOUNTS);
        endpoint.setSecurityPushListener(
            [this](const std::string& json) { pushes.push_back(json); });
        // Port 0 lets the system pick a free one, which the tests then ask for with
        // endpoint.port().
        endpoint.start("127.0.0.1", 0);
    }

    // Stopped while pushes still exists: it is declared after endpoint and so destroyed first, yet
    // the listener writes to it.
    void TearDown() override { endpoint.stop(); }

    SimHttpSecurity endpoint;
    std::vector<std::string> pushes;
};

// Runs a table of single requests against one endpoint. The secured mode is not put back between
// cases, so "merged", which expects Q-Secured to be false, has to stay ahead of "secured on".
TEST_F(SimHttpEndpointTest, CommandsAnswerWithTheirHeadersAndStatuses)
{
    // An expected header is an exact text, "*" for some value, or "<absent>" for none. Headers
    // that a case does not list are not checked.
    struct Case
    {
        const char* what;
        QString user;
        QString password;
        std::string qAuth;
        int status;
        std::map<std::string, std::string> headers; // "*": present, any value
    };
    const QString admin = "admin01";
    const QString adminPwd = "Admin#001";
    // Differs from settingsOk only in the expiry, so the 400 it gets is due to the 0.
    const std::string settingsZero =
        sealed(admin, adminPwd, R"({"secureTcp": false, "expiryEnabled": true, "expiry": 0})");
    const std::string settingsOk =
        sealed(admin, adminPwd, R"({"secureTcp": false, "expiryEnabled": true, "expiry": 30})");
    // The refusals differ: 401 for a failed login, 403 for a command beyond the user's rights, 400
    // for bad settings or deleting an unknown user. An administrator's refused SetCredentials or
    // RenameUser still gets 200, with Q-CredentialsSet false. An expired user gets 200 too, but no
    // token. A tab joins several commands in one request.
    const Case cases[] = {
        {"login",
         admin,
         adminPwd,
         "GetToken",
         200,
         {{"Q-Token", SimHttpSecurity::DEFAULT_TOKEN},
          {"Q-UserType", "Admin"},
          {"Q-UserName", "admin01"},
          {"Q-UserEnabled", "true"}}},
        {"no answer",
         "",
         "",
         "GetToken",
         401,
         {{"Q-UserEnabled", "true"}, {"Q-Token", "<absent>"}}},
        {"wrong password",
         admin,
         "Admin#002",
         "GetToken",
         401,
         {{"Q-UserEnabled", "true"}, {"Q-Token", "<absent>"}}},
        {"unknown user", "nobody1", "Admin#001", "GetToken", 401, {{"Q-UserEnabled", "true"}}},
        {"disabled",
         "gone001",
         "Gone#0001",
         "GetToken",
         401,
         {{"Q-UserEnabled", "false"}, {"Q-Token", "<absent>"}}},
        {"expired",
         "old0001",
         "Old#00001",
         "GetToken",
         200,
         {{"Q-UserExpired", "true"}, {"Q-UserEnabled", "true"}, {"Q-Token", "<absent>"}}},
        {"merged",
         admin,
         adminPwd,
         "GetToken\tGetSecured",
         200,
         {{"Q-Token", "*"}, {"Q-Secured", "false"}, {"Q-UserPresent", "true"}}},
        {"secured on",
         admin,
         adminPwd,
         "SetSecured:true\tGetSecured",
         200,
         {{"Q-SetSecured", "Ok"}, {"Q-Secured", "true"}, {"Q-UserPresent", "true"}}},
        {"viewer lists",
         "viewer1",
         "Viewer#01",
         "ListUsers",
         403,
         {{"Q-ErrInfo", "*"}, {"Q-UserList", "<absent>"}}},
        {"viewer secures", "viewer1", "Viewer#01", "SetSecured:true", 403, {{"Q-ErrInfo", "*"}}},
        {"viewer's token", "viewer1", "Viewer#01", "GetToken", 200, {{"Q-UserType", "Viewer"}}},
        {"viewer's own password",
         "viewer1",
         "Viewer#01",
         "SetCredentials:viewer1:" + sealed("viewer1", "Viewer#01", "Viewer#02") + ":Viewer",
         200,
         {{"Q-CredentialsSet", "update"}}},
        {"viewer raises own type",
         "viewer1",
         "Viewer#01",
         "SetCredentials:viewer1:" + sealed("viewer1", "Viewer#01", "Viewer#02") + ":Admin",
         403,
         {{"Q-ErrInfo", "*"}}},
        {"viewer sets another",
         "viewer1",
         "Viewer#01",
         "SetCredentials:old0001:" + sealed("viewer1", "Viewer#01", "Viewer#02") + ":Viewer",
         403,
         {{"Q-ErrInfo", "*"}}},
        {"refused days",
         admin,
         adminPwd,
         "EditGlobalSettings:" + settingsZero,
         400,
         {{"Q-ErrInfo", "*"}}},
        {"settings",
         admin,
         adminPwd,
         "EditGlobalSettings:" + settingsOk + "\tGetGlobalSettings",
         200,
         {{"Q-GlobalSettings", "*"}}},
        {"add",
         admin,
         adminPwd,
         "SetCredentials:editor1:" + sealed(admin, adminPwd, "Editor#01") + ":Editor",
         200,
         {{"Q-CredentialsSet", "add"}}},
        {"type only",
         admin,
         adminPwd,
         "SetCredentials:viewer1::Editor",
         200,
         {{"Q-CredentialsSet", "update"}}},
        {"another admin",
         admin,
         adminPwd,
         "SetCredentials:admin02:" + sealed(admin, adminPwd, "Admin#003") + ":Admin",
         200,
         {{"Q-CredentialsSet", "false"}, {"Q-ErrInfo", "*"}}},
        {"rename",
         admin,
         adminPwd,
         "RenameUser:viewer1:viewer2",
         200,
         {{"Q-CredentialsSet", "rename"}}},
        {"rename unknown",
         admin,
         adminPwd,
         "RenameUser:nobody1:viewer2",
         200,
         {{"Q-CredentialsSet", "false"}, {"Q-ErrInfo", "*"}}},
        {"disable", admin, adminPwd, "EnableUser:viewer1:false", 200, {{"Q-UserEnabled", "true"}}},
        {"delete", admin, adminPwd, "DeleteCredentials:viewer1", 200, {}},
        {"delete unknown", admin, adminPwd, "DeleteCredentials:nobody1", 400, {{"Q-ErrInfo", "*"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases change, rename and delete viewer1, and later ones need it again: "disable" would
        // not find it after "rename" had made it viewer2.
        endpoint.setAccounts(ACCOUNTS);
        const Answer answer = ask(endpoint.port(), c.qAuth, c.user, c.password);
        EXPECT_EQ(answer.status, c.status);
        for (const auto& [name, value] : c.headers) {
            if (value == "*")
                EXPECT_NE(answer[name], "<absent>") << name;
            else
                EXPECT_EQ(answer[name], value) << name;
        }
    }
    // Left by the "settings" case: they have outlasted the later cases and each setAccounts() in
    // between.
    const auto settings = endpoint.globalSettings();
    EXPECT_FALSE(settings.secureTcp);
    EXPECT_TRUE(settings.expiryEnabled);
    EXPECT_EQ(settings.expiry, 30);
}

// Each change is proven twice: by a later login that sees it, and by the notification it pushed.
TEST_F(SimHttpEndpointTest, CommandsChangeTheAccountsAndPushTheSecurityState)
{
    // The new password is sealed with the old one, which is also the one that logs this request
    // in.
    ask(endpoint.port(),
        "SetCredentials:viewer1:" + sealed("viewer1", "Viewer#01", "Viewer#02") + ":Viewer",
        "viewer1", "Viewer#01", "uuid-7");
    EXPECT_EQ(ask(endpoint.port(), "GetToken", "viewer1", "Viewer#02").status, 200);
    ask(endpoint.port(), "EnableUser:viewer1:false", "admin01", "Admin#001", "uuid-8");
    // The password is right, so the header names the real cause. A wrong password would be
    // answered with "true", as the table above shows.
    EXPECT_EQ(ask(endpoint.port(), "GetToken", "viewer1", "Viewer#02")["Q-UserEnabled"], "false");
    // Four requests but two pushes: the GetToken logins push nothing, and neither do the
    // challenged first tries.
    ASSERT_EQ(pushes.size(), 2u);
    // Compared as a whole, so key order and spacing count too. The clientUUID is the one sent with
    // the request, which lets a client recognise its own change.
    EXPECT_EQ(pushes[0], R"({"group": "Security", "command": {"id": "State", "params": {)"
                         R"("secured": "none", "clientUUID": "uuid-7", "userName": "viewer1", )"
                         R"("srvrCmd": "SetCredentials", "credsChange": "true"}}})");
    // The delimiter x is needed because the text itself holds a bracket followed by a quote, which
    // would end a plain raw string early.
    EXPECT_NE(pushes[1].find(R"x("srvrCmd": "EnableUser(false)")x"), std::string::npos)
        << pushes[1];
    EXPECT_NE(pushes[1].find(R"("credsChange": "false")"), std::string::npos) << pushes[1];
}

// The list is opened with the same function the client uses, keyed by the name and password of the
// user who asked.
TEST_F(SimHttpEndpointTest, UserListDecryptsWithTheClientsCipher)
{
    const Answer answer = ask(endpoint.port(), "ListUsers", "admin01", "Admin#001");
    ASSERT_EQ(answer.status, 200);
    const QVariantMap request{{"thisUser", "admin01"}, {"thisPwd", "Admin#001"}};
    const QVariantMap users =
        decryptReplyMap(request, "users", QByteArray::fromStdString(answer["Q-UserList"]));
    // QVariantMap sorts its keys, so viewer1 comes last here though it is third in ACCOUNTS.
    EXPECT_EQ(users.keys(), (QStringList{"admin01", "admin02", "gone001", "old0001", "viewer1"}));
    // The whole entry is compared, so any further field, such as a password, would fail the test.
    EXPECT_EQ(users["admin01"].toMap(), (QVariantMap{{"userType", "Admin"}, {"enabled", "true"}}));
    EXPECT_EQ(users["gone001"].toMap()["enabled"], QVariant("false"));
    // Another user's key reads nothing.
    EXPECT_TRUE(decryptReplyMap(QVariantMap{{"thisUser", "admin02"}, {"thisPwd", "Admin#002"}},
                                "users", QByteArray::fromStdString(answer["Q-UserList"]))
                    .isEmpty());
}

// Starts without accounts, where only the factory login works, and follows it until the first real
// account takes over.
TEST_F(SimHttpEndpointTest, FactoryAdministratorOnlyBeforeTheFirstAccount)
{
    endpoint.setAccounts({});
    const QString factory = SimHttpSecurity::FACTORY_ADMIN_NAME;
    const QString factoryPwd = SimHttpSecurity::FACTORY_ADMIN_PASSWORD;
    Answer answer = ask(endpoint.port(), "GetSecured", "", "");
    EXPECT_EQ(answer["Q-UserPresent"], "false");
    answer = ask(endpoint.port(), "GetToken", factory, factoryPwd);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer["Q-UserType"], "Admin");
    // Asks for a Viewer on purpose: the first account becomes an Admin whatever type is sent,
    // since the factory login ends with it and nobody else could manage users.
    answer = ask(endpoint.port(),
                 "SetCredentials:first01:" + sealed(factory, factoryPwd, "First#001") + ":Viewer",
                 factory, factoryPwd);
    EXPECT_EQ(answer["Q-CredentialsSet"], "add");
    ASSERT_EQ(endpoint.accounts().size(), 1u);
    EXPECT_EQ(endpoint.accounts()[0].type, "Admin");
    // The same login that got 200 before is refused as soon as one account exists.
    EXPECT_EQ(ask(endpoint.port(), "GetToken", factory, factoryPwd).status, 401);
    EXPECT_EQ(ask(endpoint.port(), "GetToken", "first01", "First#001")["Q-UserType"], "Admin");
    EXPECT_EQ(ask(endpoint.port(), "GetSecured", "", "")["Q-UserPresent"], "true");
}

// Two users overlap, and each reply and log entry must still belong to the user who sent it.
TEST_F(SimHttpEndpointTest, ConcurrentRequestsAreEachTheirOwnUsers)
{
    // Both stay in flight together: the first is held back.
    endpoint.setReplyDelay("ListUsers", std::chrono::milliseconds(300));
    Request first(endpoint.port(), "ListUsers", "admin01", "Admin#001", "uuid-a");
    Request second(endpoint.port(), "GetToken", "viewer1", "Viewer#01", "uuid-b");
    // The later request is collected first, while the earlier one is held back for 300 ms.
    EXPECT_EQ(second.wait()["Q-UserType"], "Viewer");
    EXPECT_EQ(first.wait().status, 200);
    std::map<std::string, std::string> users;
    // Both tries of a request carry the same uuid, but only the one that logged in names a user.
    // Two requests with two tries each make the four entries checked at the end.
    for (const auto& logged : endpoint.requestLog()) {
        if (logged.user)
            users[logged.uuid] = *logged.user;
    }
    EXPECT_EQ(users,
              (std::map<std::string, std::string>{{"uuid-a", "admin01"}, {"uuid-b", "viewer1"}}));
    // The challenged first tries were logged without a user.
    EXPECT_EQ(endpoint.requestLog().size(), 4u);
}

TEST_F(SimHttpEndpointTest, TestSwitches)
{
    // Even when GetSecured is challenged, the 401 still has to carry the state headers.
    endpoint.setChallengeGetSecured(true);
    Answer answer = ask(endpoint.port(), "GetSecured", "", "");
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer["Q-Secured"], "false");
    EXPECT_EQ(answer["Q-UserPresent"], "true");
    EXPECT_EQ(answer["Q-UserEnabled"], "true");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(answer["WWW-Authenticate"].rfind("Digest ", 0), 0u);

    endpoint.setBasicChallenge(true);
    // No user is given, so the challenge stays unanswered and its header can be read from the 401.
    answer = ask(endpoint.port(), "GetToken", "", "");
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer["WWW-Authenticate"].rfind("Basic ", 0), 0u);

    // Back to digest, so that the token is the only thing out of the ordinary in the next reply.
    endpoint.setBasicChallenge(false);
    endpoint.setMalformedToken(true);
    answer = ask(endpoint.port(), "GetToken", "admin01", "Admin#001");
    EXPECT_EQ(answer.status, 200);
    // The token has to be wrong in two ways: its length is not 64, and at least one character is
    // not a lowercase hex digit.
    EXPECT_NE(answer["Q-Token"].size(), 64u);
    EXPECT_NE(answer["Q-Token"].find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(SimHttpEndpointTest, SecuredModeSwitchesTheStream)
{
    std::vector<bool> modes;
    // Set before the first switch, so that the listener hears both changes.
    endpoint.setStreamModeListener([&modes](bool encrypted) { modes.push_back(encrypted); });
    endpoint.setSecured(true);
    EXPECT_TRUE(endpoint.streamEncrypted());
    const Answer answer =
        ask(endpoint.port(), "SetSecured:false", "admin01", "Admin#001", "uuid-9");
    EXPECT_EQ(answer["Q-SetSecured"], "Ok");
    EXPECT_FALSE(endpoint.streamEncrypted());
    // One call for each change, in order, and none for setting the listener.
    EXPECT_EQ(modes, (std::vector<bool>{true, false}));
    // Only the client's request pushes a notification; the direct setSecured(true) above does not.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find(R"("secured": "none", "clientUUID": "uuid-9")"), std::string::npos)
        << pushes[0];
}

// A test that waits for a request in the log counts on what the request
// did: the stream mode it set and the notification it pushed reached their
// listeners before the line, slow as they may be.
TEST_F(SimHttpEndpointTest, ARequestIsLoggedOnceItsListenersHaveRun)
{
    // Done before the listeners are set, so this switch is not counted in heard, and the request
    // below makes a real change.
    endpoint.setSecured(true);
    // Atomic, as the listeners may run on another thread than the test.
    std::atomic<int> heard{0};
    const auto slowly = [&heard] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++heard;
    };
    endpoint.setStreamModeListener([slowly](bool) { slowly(); });
    endpoint.setSecurityPushListener([slowly](const std::string&) { slowly(); });
    Request request(endpoint.port(), "SetSecured:false", "admin01", "Admin#001");
    // The challenged first try is logged without a user.
    const auto accepted = [&] {
        for (const auto& logged : endpoint.requestLog()) {
            if (logged.user)
                return true;
        }
        return false;
    };
    // A limit for the failing case only: the loop ends as soon as the request is logged.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!accepted() && std::chrono::steady_clock::now() < end) {
        // The challenge is answered by a slot on this thread, so its events must be handled here.
        // With sleeping alone the second try would not be sent and the log would stay without a
        // user.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(accepted());
    // One call for the stream mode and one for the push. Each takes 200 ms while the log is polled
    // every few milliseconds, so an entry written too early would be seen with 0 or 1 here.
    EXPECT_EQ(heard.load(), 2);
    EXPECT_EQ(request.wait()["Q-SetSecured"], "Ok");
}

} // namespace
