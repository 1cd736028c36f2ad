// The HTTP client's login, failures, user commands and secrets against the
// simulated server's security endpoint.
#include "messages/UiMsgBoard.h"
#include "security/HttpClient.h"
#include "security/HttpCredentialCipher.h"
#include "sim_server/SimHttpSecurity.h"

#include <message_board/CyberSecurityContract.h>
#include <test_support/RecordingSink.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::http_client::HttpReplyData;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::tavrix::sim::SimAccount;
using korvanta::tavrix::sim::SimHttpSecurity;

namespace {

// Drives the process-wide HttpClient through logins, refusals, user commands and a logout against
// a simulated endpoint on the loopback address. Results are read from the client's signals and
// getters, the messages on the board, the stream key in CyberSecurityContract and the endpoint's
// request log. initTestCase starts the endpoint and fetches the client, and init then restores
// accounts, address and session before each test row. A few tests hand a made-up reply straight to
// the client, with no network between. The client and the contract outlive each test, so what
// reset() leaves alone carries over.
const QString ADMIN = QStringLiteral("admin1");
const QString ADMIN_PWD = QStringLiteral("Adm1n!pass");
const QString ADMIN2 = QStringLiteral("admin2");
const QString ADMIN2_PWD = QStringLiteral("Sec0nd!pass");
const QString TOKEN = QString::fromLatin1(SimHttpSecurity::DEFAULT_TOKEN);

// The first argument of each recorded signal, in the order of emission, so one comparison covers
// count, order and wording.
QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& arguments : spy)
        out << arguments.at(0).toString();
    return out;
}

// Kept outside the class because a Qt message handler is a plain function pointer and cannot carry
// an object to write to.
QStringList captured;

// Nothing is passed on to the handler before it, so Qt messages go to the list alone while this
// one is installed.
void captureQtMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    captured << text;
}

} // namespace

class HttpClientLoginTest : public QObject
{
    Q_OBJECT

    QTemporaryDir downloads;
    UiMsgBoard board;
    QList<UiMsg> messages;
    SimHttpSecurity endpoint;
    // Null until initTestCase, which runs before the first init(). The object comes from
    // HttpClient::instance() and is not deleted here.
    HttpClient* client = nullptr;

    // Accounts afresh, the URL aimed at the endpoint, logged out.
    void reset()
    {
        // The two flags at the end are enabled and expired: "dis" is switched off but not expired,
        // "old" is expired. The accounts are set again each time because a test may delete one, as
        // happens to "bob".
        endpoint.setAccounts({{ADMIN.toStdString(), "Admin", ADMIN_PWD.toStdString()},
                              {ADMIN2.toStdString(), "Admin", ADMIN2_PWD.toStdString()},
                              {"bob", "Viewer", "Bob!pass1"},
                              {"dis", "Viewer", "Dis!pass1", true, false},
                              {"old", "Editor", "Old!pass1", false, true}});
        // loginFailures leaves these two switches as its last row set them. Left on, they would
        // spoil the logins of the tests that follow.
        endpoint.setBasicChallenge(false);
        endpoint.setMalformedToken(false);
        endpoint.clearRequestLog();
        // Needed for each test, since one row aims the client at a closed port and the last test
        // at an address that does not parse.
        client->setServerIp("127.0.0.1", endpoint.port());
        client->logOut();
        // Cleared last, so that messages raised by the new address or the logout are not counted
        // in the test.
        messages.clear();
    }

    // Whether the login was answered in time.
    [[nodiscard]] bool logInAs(const QString& user, const QString& pwd)
    {
        // The spy must exist before the login starts, or the signal could be missed. Without the
        // signal the wait gives up after five seconds and returns false.
        QSignalSpy done(client, &HttpClient::userLoggedIn);
        client->logIn(user, pwd);
        return done.wait(5000);
    }

    // The users of the endpoint's log that sent a command, by its Q-Auth.
    QMap<QString, QString> authenticatedUsers() const
    {
        // Keyed by the whole Q-Auth text, so a command sent twice keeps the later user. Requests
        // the endpoint logged without a user, such as ones it did not authenticate, are left out.
        QMap<QString, QString> users;
        for (const auto& request : endpoint.requestLog()) {
            if (request.user)
                users.insert(QString::fromStdString(request.qAuth),
                             QString::fromStdString(*request.user));
        }
        return users;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(downloads.isValid());
        // Set before instance() is called here, so that whatever reads the variable from then on
        // finds the temporary directory.
        qputenv("DOWNLOADS", downloads.path().toUtf8());
        // The direct connection appends during the emit itself. Tests can therefore count messages
        // right after a call, without running the event loop.
        connect(
            &board, &UiMsgBoard::newMessage, this, [this](UiMsg m) { messages.append(m); },
            Qt::DirectConnection);
        // Port 0 lets the system choose a free port, which reset() then reads back through
        // endpoint.port().
        endpoint.start("127.0.0.1", 0);
        client = HttpClient::instance();
    }

    void init() { reset(); }

    void cleanupTestCase() { endpoint.stop(); }

    // Must stay the first test that logs in: reset() does not clear the stored user name, so an
    // earlier login as this user would swallow the one userNameUpdate expected here.
    void loginBringsTheToken()
    {
        QSignalSpy names(client, &HttpClient::userNameUpdate);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QVERIFY(client->loggedIn());
        QVERIFY(client->enabled());
        QCOMPARE(client->thisUserType(), QString("Admin"));
        QCOMPARE(client->currentUserName(), ADMIN);
        QCOMPARE(client->securityToken(), TOKEN);
        const auto key = CyberSecurityContract::instance().getSecurityToken();
        QVERIFY(key.has_value());
        // Two hex digits of the token make one byte: byte 1 comes from characters 2 and 3, byte 31
        // from characters 62 and 63, the last of 64.
        QCOMPARE(int((*key)[1]), 0x11);
        QCOMPARE(int((*key)[31]), 0xff);
        QCOMPARE(texts(names), QStringList{ADMIN});
        QCOMPARE(client->userName(), ADMIN);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(authenticatedUsers().value("GetToken"), ADMIN);

        // The INI already holds the name: no second notice.
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QCOMPARE(names.count(), 1);
    }

    void loginFailures_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("reasons");
        // 1 logged in, 0 not, -1 unchanged from the admin's login before.
        QTest::addColumn<int>("loggedIn");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("wrong password") << ADMIN << "nope"
                                        << "" << QStringList{"Unauthorized"} << 0 << true;
        // One refusal with two reasons, signalled in this order. It is the one row that ends with
        // enabled() false.
        QTest::newRow("disabled account")
            << "dis"
            << "Dis!pass1"
            << "" << QStringList{"User disabled", "Unauthorized"} << 0 << false;
        // The admin's session survives: an expired account is reported without logging out whoever
        // was logged in before.
        QTest::newRow("expired account") << "old"
                                         << "Old!pass1"
                                         << "" << QStringList{"User expired"} << -1 << true;
        QTest::newRow("closed port")
            << ADMIN << ADMIN_PWD << "closed" << QStringList{"Connection refused"} << -1 << true;
        QTest::newRow("Basic challenge")
            << ADMIN << ADMIN_PWD << "basic" << QStringList{"Unauthorized"} << 0 << true;
        // The login itself counts, but its token is refused: the client ends up logged in with no
        // token text and no stream key.
        QTest::newRow("malformed token") << ADMIN << ADMIN_PWD << "malformed"
                                         << QStringList{"Invalid security token"} << 1 << true;
    }

    void loginFailures()
    {
        QFETCH(QString, user);
        QFETCH(QString, pwd);
        QFETCH(QString, setup);
        QFETCH(QStringList, reasons);
        QFETCH(int, loggedIn);
        QFETCH(bool, enabled);
        // A session with a key must exist first, so that a row can show whether the failure ends
        // it, keeps it or removes just its token.
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QVERIFY(CyberSecurityContract::instance().getSecurityToken().has_value());
        endpoint.clearRequestLog();
        // Listening and closing again yields a port number that was free a moment ago, so a
        // connection to it is refused at once instead of timing out.
        QTcpServer closed;
        if (setup == "closed") {
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            client->setServerIp("127.0.0.1", port);
        }
        endpoint.setBasicChallenge(setup == "basic");
        endpoint.setMalformedToken(setup == "malformed");
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        QSignalSpy tokens(client, &HttpClient::securityTokenUpdate);
        messages.clear();
        client->logIn(user, pwd);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), reasons.size(), 5000);
        // The wait above ends as soon as the count is reached. These 50 ms let a surplus signal
        // arrive, which the comparison of the whole list then catches.
        QTest::qWait(50);
        QCOMPARE(texts(failed), reasons);
        if (loggedIn >= 0)
            QCOMPARE(client->loggedIn(), loggedIn == 1);
        else
            QVERIFY(client->loggedIn());
        // Rows with -1 rely on the admin's login above having left the client logged in, so
        // unchanged means still true.
        QCOMPARE(client->enabled(), enabled);
        if (setup == "malformed") {
            QCOMPARE(tokens.count(), 0);
            QVERIFY(client->securityToken().isEmpty());
            QVERIFY(!CyberSecurityContract::instance().getSecurityToken().has_value());
        }
        if (setup == "closed") {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].title(), QString("HTTP Server Security Error [127.0.0.1]"));
        }
        // The client must not answer a Basic challenge with the password. The log was cleared
        // after the admin's own login, so an entry with a user could come from this attempt alone.
        if (setup == "basic")
            QVERIFY(authenticatedUsers().isEmpty());
    }

    // A refused login is told on the status bar once, with its reason, until
    // a login goes through: the popup shows every refusal itself.
    void refusedLoginIsToldOncePerEpisode()
    {
        // Picks the status bar notices out of the board by their title, since other messages may
        // be on it too.
        const auto refusals = [&] {
            QStringList texts;
            for (const UiMsg& m : messages) {
                if (m.title() == "Login refused")
                    texts << m.message();
            }
            return texts;
        };
        // Whether the refusal was answered in time.
        const auto refusedLogin = [&](const QString& user, const QString& pwd) {
            QSignalSpy failed(client, &HttpClient::lastRequestFailed);
            client->logIn(user, pwd);
            // One reply brings every reason of a refusal.
            return QTest::qWaitFor([&] { return !failed.isEmpty(); }, 5000);
        };
        QVERIFY(refusedLogin(ADMIN, "nope"));
        QVERIFY(refusedLogin("dis", "Dis!pass1"));
        // The second refusal, though of another user and for another reason, adds no notice. The
        // one there still names the first user.
        QCOMPARE(refusals().size(), 1);
        QVERIFY2(refusals()[0].contains(ADMIN) && refusals()[0].endsWith(": Unauthorized"),
                 qPrintable(refusals()[0]));
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QVERIFY(refusedLogin("dis", "Dis!pass1"));
        QCOMPARE(refusals().size(), 2);
        // This refusal brings two reasons, "User disabled" and "Unauthorized", but still one
        // notice, which carries the first.
        QVERIFY2(refusals()[1].endsWith(": User disabled"), qPrintable(refusals()[1]));
    }

    // Replies the endpoint does not give on demand, fed as the worker would.
    void errorInfoExtendsTheReason_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("reason");
        QTest::newRow("403") << 403 << "Forbidden"
                             << "Forbidden: Not allowed";
        QTest::newRow("400") << 400 << "Bad Request"
                             << "Bad Request: Not allowed";
        // The phrase "Not allowed here" already contains the info "Not allowed", so nothing is
        // appended. Otherwise the reason is phrase, colon and info, as in "Forbidden: Not
        // allowed".
        QTest::newRow("phrase holds it") << 400 << "Not allowed here"
                                         << "Not allowed here";
    }

    void errorInfoExtendsTheReason()
    {
        QFETCH(int, status);
        QFETCH(QString, phrase);
        QFETCH(QString, reason);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        HttpReplyData reply;
        reply.hasStatus = true;
        reply.status = status;
        reply.reasonPhrase = phrase;
        reply.headers = {{"Q-UserEnabled", "true"}, {"Q-ErrInfo", "Not allowed"}};
        // Called directly on the test's thread, so signals and messages are complete when it
        // returns and need no wait.
        client->processReply(reply);
        QCOMPARE(texts(failed), QStringList{reason});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title(), QString("HTTP Server Security Error"));
        QCOMPARE(messages[0].message(), QString("Not allowed"));
    }

    void deleteThenListIsOneRequest()
    {
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QSignalSpy list(client, &HttpClient::userListReceived);
        // The deletion waits in the client until the next call sends it. Both commands then share
        // one Q-Auth, parted by a tab, and as they run in order the list already lacks "bob".
        client->deleteCredentials(ADMIN, ADMIN_PWD, "bob");
        client->listUsers(ADMIN, ADMIN_PWD);
        QVERIFY(list.wait(5000));
        QCOMPARE(authenticatedUsers().value("DeleteCredentials:bob\tListUsers"), ADMIN);
        const QVariantMap users = client->userList();
        QVERIFY(!users.contains("bob"));
        QCOMPARE(users.value(ADMIN).toMap().value("userType").toString(), QString("Admin"));
        QCOMPARE(users.value("dis").toMap().value("enabled").toString(), QString("false"));
    }

    // The server stops at the first command of a request that it refuses:
    // the list or the settings asked for behind it are asked for again on
    // their own, and come as the server holds them.
    void queryBehindARefusedChangeIsAskedAgain_data()
    {
        QTest::addColumn<bool>("list"); // else the settings
        QTest::addColumn<QString>("reason");
        QTest::newRow("the list behind a deletion of no user")
            << true << "Bad Request: No user nobody";
        QTest::newRow("the settings behind a refused expiry")
            << false << "Bad Request: The expiry must be at least one day";
    }

    void queryBehindARefusedChangeIsAskedAgain()
    {
        QFETCH(bool, list);
        QFETCH(QString, reason);
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        endpoint.clearRequestLog();
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        QSignalSpy answered(client, list ? &HttpClient::userListReceived
                                         : &HttpClient::globalSettingsReceived);
        if (list) {
            client->deleteCredentials(ADMIN, ADMIN_PWD, "nobody");
            client->listUsers(ADMIN, ADMIN_PWD);
        } else {
            client->editGlobalSettings(ADMIN, ADMIN_PWD, {{"expiry", 0}});
            client->getGlobalSettings(ADMIN, ADMIN_PWD);
        }
        QVERIFY(answered.wait(5000));
        // Just one failure: the query asked again on its own went through.
        QCOMPARE(texts(failed), QStringList{reason});
        const QString query = list ? "ListUsers" : "GetGlobalSettings";
        QStringList sent;
        for (const auto& request : endpoint.requestLog()) {
            // Keeps what stands before the first colon. The joined "DeleteCredentials:nobody" with
            // its query behind a tab shrinks to "DeleteCredentials", so the list shows two
            // requests: the refused pair, then the query alone.
            if (request.user)
                sent << QString::fromStdString(request.qAuth).section(':', 0, 0);
        }
        QCOMPARE(sent, (QStringList{list ? "DeleteCredentials" : "EditGlobalSettings", query}));
        if (list)
            QVERIFY(client->userList().contains("bob"));
        else
            QCOMPARE(client->globalSettings().value("expiry").toInt(), 365);
    }

    // Requests in flight together each answer their challenge as their own
    // user: one stored pair would let the first take the second's.
    void requestsInFlightAnswerAsTheirOwnUser()
    {
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        endpoint.clearRequestLog();
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        QSignalSpy list(client, &HttpClient::userListReceived);
        QSignalSpy settings(client, &HttpClient::globalSettingsReceived);
        QSignalSpy securedSet(client, &HttpClient::setSecuredSuccessful);
        // Each send hands its request to the worker before it returns: the
        // three are in flight together, none answered yet.
        client->setSecured(ADMIN, ADMIN_PWD, true);
        // setSecured() only queues its command. Without this send, the command would travel
        // together with the list query and there would be two requests, not three.
        client->sendHttpRequests();
        client->listUsers();
        client->getGlobalSettings(ADMIN2, ADMIN2_PWD);
        // All three answered: no failure can come later.
        QTRY_VERIFY_WITH_TIMEOUT(
            list.count() == 1 && settings.count() == 1 && securedSet.count() == 1, 5000);
        QCOMPARE(failed.count(), 0);
        const auto users = authenticatedUsers();
        // The first two go out as the session's user, the third as the second admin, so a mixed-up
        // pair shows as a wrong name against its command.
        QCOMPARE(users.value("SetSecured:true"), ADMIN);
        QCOMPARE(users.value("ListUsers"), ADMIN);
        QCOMPARE(users.value("GetGlobalSettings"), ADMIN2);
        QCOMPARE(client->globalSettings().value("expiry").toString(), QString("365"));
    }

    // Days that are no positive integer are reported and still sent: the
    // server has the last word.
    void badExpiryIsReportedAndSent()
    {
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        messages.clear();
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        client->editGlobalSettings({{"expiryEnabled", true}, {"expiry", 0}});
        // The complaint comes from the edit call itself, before anything is sent. The server's
        // refusal follows as a failed request after the send.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].message(),
                 QString("Cannot pass the user account expiry days as \"0\""));
        client->sendHttpRequests();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toString(),
                 QString("Bad Request: The expiry must be at least one day"));
    }

    void credentialsSetAnswers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QVariantList>("credentialsSet");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<int>("renamed");
        // One entry for each userUpdated signal: true for an added user, false for a changed one.
        // An empty list means no signal.
        QTest::addColumn<QVariantList>("updated");
        QTest::newRow("false") << QByteArray("false") << QVariantList{false} << 0 << 0
                               << QVariantList{};
        QTest::newRow("rename") << QByteArray("rename") << QVariantList{true} << 1 << 1
                                << QVariantList{};
        QTest::newRow("add") << QByteArray("add") << QVariantList{true} << 1 << 0
                             << QVariantList{true};
        QTest::newRow("update") << QByteArray("update") << QVariantList{true} << 1 << 0
                                << QVariantList{false};
    }

    void credentialsSetAnswers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QVariantList, credentialsSet);
        QFETCH(int, confirmed);
        QFETCH(int, renamed);
        QFETCH(QVariantList, updated);
        // Makes secured() start as false, so a true afterwards can come from the reply's header
        // alone.
        client->invalidateSecureState(false);
        QSignalSpy set(client, &HttpClient::credentialsSet);
        QSignalSpy confirmedSpy(client, &HttpClient::securedStateConfirmed);
        QSignalSpy state(client, &HttpClient::securedState);
        QSignalSpy renamedSpy(client, &HttpClient::userRenamed);
        QSignalSpy updatedSpy(client, &HttpClient::userUpdated);
        client->applyReplyHeaders({{"Q-UserEnabled", "true"}, {"Q-CredentialsSet", value}}, ADMIN);
        QVariantList sets;
        for (const auto& arguments : set)
            sets << arguments.at(0);
        QCOMPARE(sets, credentialsSet);
        QCOMPARE(confirmedSpy.count(), confirmed);
        QCOMPARE(client->secured(), confirmed == 1);
        // An accepted change of credentials confirms the secured state through its own signal. The
        // general securedState signal must stay silent.
        QCOMPARE(state.count(), 0);
        QCOMPARE(renamedSpy.count(), renamed);
        QVariantList updates;
        for (const auto& arguments : updatedSpy)
            updates << arguments.at(0);
        QCOMPARE(updates, updated);
    }

    void logOutForgetsTheSession()
    {
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        QStringList order;
        const auto record = [&order](const char* name) {
            return [&order, name](const QString& text) { order << QString(name) + "=" + text; };
        };
        // Context object for the three connections. It is declared after the list, so it is
        // destroyed first and cuts the connections before the list they write to is gone.
        QObject scope;
        connect(client, &HttpClient::currentUserNameUpdate, &scope, record("name"));
        connect(client, &HttpClient::thisUserTypeUpdate, &scope, record("type"));
        connect(client, &HttpClient::securityTokenUpdate, &scope, record("token"));
        endpoint.clearRequestLog();
        client->logOut();
        // Each signal carries an empty text, and the order is part of the check: name, then type,
        // then token.
        QCOMPARE(order, (QStringList{"name=", "type=", "token="}));
        QVERIFY(!CyberSecurityContract::instance().getSecurityToken().has_value());
        QVERIFY(client->currentUserName().isEmpty());
        // The session's password went with it: nothing authenticates.
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        client->listUsers();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toString(), QString("Unauthorized"));
        QVERIFY(authenticatedUsers().isEmpty());
    }

    void qAuthWithLineBreakIsRefused()
    {
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        // Passed through unchanged, the line break would end the header and start a second Q-Auth
        // line with a command of its own.
        client->deleteCredentials(ADMIN, ADMIN_PWD, "eve\r\nQ-Auth: SetSecured:false");
        client->sendHttpRequests();
        QCOMPARE(texts(failed), QStringList{"Invalid characters in request"});
        // The refusal is signalled at once, without a reply. The pause gives a request that went
        // out all the same time to reach the log.
        QTest::qWait(100);
        QVERIFY(endpoint.requestLog().empty());
    }

    // Neither the stream key nor a password nor an encrypted argument may
    // reach the log: the cipher is keyed by the user name and password.
    void secretsStayOutOfTheLog()
    {
        // Two channels are watched, this sink and Qt's own messages. Their lines are joined below
        // and searched together.
        korvanta::test_support::ScopedLogCapture capture;
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureQtMessage);
        QVERIFY(logInAs(ADMIN, ADMIN_PWD));
        const QString newPwd = QStringLiteral("N3w!passw0rd");
        QSignalSpy set(client, &HttpClient::credentialsSet);
        QVERIFY(client->setCredentials("carol1", newPwd, "Editor"));
        const QVariantMap settings{{"secureTcp", "true"}, {"expiry", 30}};
        client->editGlobalSettings(settings);
        client->sendHttpRequests();
        QVERIFY(set.wait(5000));
        qInstallMessageHandler(previous);
        QStringList lines = captured;
        for (const auto& text : capture.sink().takeTexts())
            lines << QString::fromStdString(text);
        // Guards against an empty capture, in which the search below would find no secret and pass
        // without having tested anything.
        QVERIFY(lines.join('\n').contains("SetCredentials"));
        // The search for this text works only if the cipher gives the same result for the same
        // user, password and input.
        const QString encryptedPwd =
            korvanta::tavrix::http_client::encryptCredential(ADMIN, ADMIN_PWD, newPwd);
        for (const QString& line : lines) {
            // The two command names are searched with their colon: a name alone may be logged, a
            // name followed by its arguments may not.
            for (const QString& secret :
                 {TOKEN, ADMIN_PWD, newPwd, encryptedPwd, QStringLiteral("SetCredentials:"),
                  QStringLiteral("EditGlobalSettings:")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        // Two distinct Q-Auth texts: the login's, and one for the credentials and settings that
        // were queued and sent together.
        QCOMPARE(authenticatedUsers().size(), 2);
    }

    void passwordIsNotReadableFromQml()
    {
        QQmlEngine engine;
        // Must come before newQObject: an object without a parent would otherwise belong to the
        // script engine, which could delete the shared client.
        QQmlEngine::setObjectOwnership(client, QQmlEngine::CppOwnership);
        engine.globalObject().setProperty("HTTP_Client", engine.newQObject(client));
        QVERIFY(engine.evaluate("HTTP_Client.password === undefined").toBool());
        // Shows that the object really is reachable from the script. Otherwise an undefined
        // password would prove nothing.
        QVERIFY(engine.evaluate("typeof HTTP_Client.currentUserName === 'string'").toBool());
    }

    // The broker reads the user name on its transport threads while the
    // GUI thread logs in.
    void userNameIsReadableWhileLoggingIn()
    {
        // This address does not parse, which leaves the client without a server URL, so the 200
        // logins below have no server to go to.
        client->setServerIp("::1]");
        std::atomic<bool> stop{false};
        std::thread broker([this, &stop] {
            while (!stop.load())
                (void)client->currentUserName();
        });
        for (int i = 0; i < 200; ++i)
            client->logIn(QString("user%1").arg(i), QString());
        // The reader must be stopped and joined before the function ends: destroying a thread that
        // is still joinable terminates the program.
        stop.store(true);
        broker.join();
        // The name is set by the logIn call itself, without an answer from a server. The loop runs
        // from 0 to 199, so the last one is "user199".
        QCOMPARE(client->currentUserName(), QString("user199"));
    }
};

// As in the other tests, the macro's main gets a name of its own, so that this file adds no second
// main to a shared program.
#define main tavrix_qtest_HttpClientLoginTest
QTEST_GUILESS_MAIN(HttpClientLoginTest)
#undef main
#include "HttpClientLoginTest.moc"
