// The HTTP client's secured-state question against the simulated server's
// HTTP endpoint, the token hand-over of a login and the address check.
#include "security/HttpClient.h"
#include "messages/UiMsgBoard.h"
#include "sim_server/SimHttpSecurity.h"

#include <message_board/CyberSecurityContract.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::http_client::HttpReplyData;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;

class HttpClientTest : public QObject
{
    Q_OBJECT

    UiMsgBoard board;
    QList<UiMsg> messages;
    korvanta::tavrix::sim::SimHttpSecurity endpoint;

private Q_SLOTS:
    void initTestCase()
    {
        connect(
            &board, &UiMsgBoard::newMessage, this, [this](UiMsg m) { messages.append(m); },
            Qt::DirectConnection);
        endpoint.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(endpoint.port());
    }

    void cleanupTestCase() { endpoint.stop(); }

    void serverUrls_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("errorTitle");
        QTest::newRow("IPv4") << "10.1.2.3" << 8080 << "http://10.1.2.3:8080/v2/login"
                              << "";
        QTest::newRow("IPv6 in brackets") << "[fe80::1]" << 8080 << "http://[fe80::1]:8080/v2/login"
                                          << "";
        QTest::newRow("bare IPv6") << "::1" << 81 << "http://[::1]:81/v2/login"
                                   << "";
        QTest::newRow("host name") << "lidar-host" << 8080 << "http://lidar-host:8080/v2/login"
                                   << "";
        // Brackets are dropped for the literal test but the rest does not parse.
        QTest::newRow("broken literal") << "::1]" << 8080 << ""
                                        << "Cyber Security";
    }

    void serverUrls()
    {
        QFETCH(QString, ip);
        QFETCH(int, port);
        QFETCH(QString, url);
        QFETCH(QString, errorTitle);
        HttpClient* client = HttpClient::instance();
        client->setServerIp("127.0.0.9", 1);
        messages.clear();
        client->setServerIp(ip, port);
        if (errorTitle.isEmpty()) {
            QCOMPARE(client->serverUrl().toString(), url);
            QVERIFY(messages.isEmpty());
        } else {
            // The previous server must not get the next login's digest.
            QVERIFY(client->serverUrl().isEmpty());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].title(), errorTitle);
            QCOMPARE(messages[0].level(), 2);
        }
    }

    void oneArgumentFormUsesTheSecurityPort()
    {
        HttpClient::instance()->setServerIp("127.0.0.1");
        QCOMPARE(HttpClient::instance()->serverUrl().port(), int(endpoint.port()));
    }

    // The answer is signalled when it changes or after an invalidation only.
    void securedAnswers()
    {
        HttpClient* client = HttpClient::instance();
        client->setServerIp("127.0.0.1");
        QSignalSpy state(client, &HttpClient::securedState);
        endpoint.setSecured(true);
        client->getSecured();
        QVERIFY(state.wait(5000));
        QCOMPARE(state.takeFirst().at(0).toBool(), true);
        QVERIFY(client->secured());

        const int asked = endpoint.questions();
        client->getSecured();
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.questions(), asked + 1, 5000);
        QTest::qWait(100);
        QCOMPARE(state.count(), 0);

        client->invalidateSecureState(false);
        QVERIFY(!client->secured());
        client->getSecured();
        QVERIFY(state.wait(5000));
        QCOMPARE(state.takeFirst().at(0).toBool(), true);

        endpoint.setSecured(false);
        client->getSecured();
        QVERIFY(state.wait(5000));
        QCOMPARE(state.takeFirst().at(0).toBool(), false);

        // A push confirming "not secured" is always passed on.
        client->confirmAllSecuredFromJsonPush(false);
        QCOMPARE(state.count(), 1);
        client->confirmAllSecuredFromJsonPush(true);
        QCOMPARE(state.count(), 1);
        QVERIFY(client->secured());
    }

    // The path of a "Q-Token" reply: the text, the contract's key, the signal;
    // then logOut clears all three.
    void tokenOfALoginReachesTheContract()
    {
        HttpClient* client = HttpClient::instance();
        QSignalSpy tokens(client, &HttpClient::securityTokenUpdate);
        const QString text = QStringLiteral("00FF10ab") + QString(56, QLatin1Char('7'));
        client->applyReplyHeaders({{"Q-Token", text.toUtf8()}, {"Q-UserType", "Admin"}}, "op");
        QCOMPARE(client->securityToken(), text);
        QCOMPARE(client->thisUserType(), QString("Admin"));
        QCOMPARE(tokens.count(), 1);
        const auto key = CyberSecurityContract::instance().getSecurityToken();
        QVERIFY(key.has_value());
        QCOMPARE(int((*key)[0]), 0x00);
        QCOMPARE(int((*key)[1]), 0xff);
        QCOMPARE(int((*key)[2]), 0x10);
        QCOMPARE(int((*key)[3]), 0xab);
        QCOMPARE(int((*key)[31]), 0x77);

        // invalidation forgets the text only; the stream key stays.
        client->invalidateSecureState(true);
        QVERIFY(client->securityToken().isEmpty());
        QVERIFY(CyberSecurityContract::instance().getSecurityToken().has_value());

        // A token that is not 64 hex digits leaves no half-read key.
        client->applyReplyHeaders({{"Q-Token", "abc"}}, "op");
        QVERIFY(!CyberSecurityContract::instance().getSecurityToken().has_value());

        QSignalSpy types(client, &HttpClient::thisUserTypeUpdate);
        QSignalSpy names(client, &HttpClient::currentUserNameUpdate);
        client->applyReplyHeaders({{"Q-Token", text.toUtf8()}}, "op");
        tokens.clear();
        client->logOut();
        QCOMPARE(names.count(), 1);
        QCOMPARE(types.count(), 1);
        QCOMPARE(tokens.count(), 1);
        QVERIFY(tokens.at(0).at(0).toString().isEmpty());
        QVERIFY(client->thisUserType().isEmpty());
        QVERIFY(!CyberSecurityContract::instance().getSecurityToken().has_value());
    }

    // A question that got no secured state goes to whoever asks again (the
    // server context), which tells the operator; the client itself tells
    // nothing then. An answered one goes nowhere.
    void unansweredQuestionGoesToItsReceiver_data()
    {
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("secured");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing answered") << false << 0 << QByteArray() << "Connection refused";
        QTest::newRow("another program on the port")
            << true << 404 << QByteArray() << "HTTP 404 Not Found without \"Q-Secured\"";
        QTest::newRow("answered") << true << 200 << QByteArray("false") << "";
    }

    void unansweredQuestionGoesToItsReceiver()
    {
        QFETCH(bool, hasStatus);
        QFETCH(int, status);
        QFETCH(QByteArray, secured);
        QFETCH(QString, reason);
        HttpClient* client = HttpClient::instance();
        QStringList urls;
        QStringList unanswered;
        const auto receiver = connect(client, &HttpClient::securedStateUnanswered, this,
                                      [&](QString url, QString why) {
                                          urls << url;
                                          unanswered << why;
                                      });
        HttpReplyData reply;
        reply.hasStatus = hasStatus;
        reply.status = status;
        reply.reasonPhrase = status == 404 ? "Not Found" : "OK";
        reply.errorText = hasStatus ? QString() : QString("Connection refused");
        reply.headers = {{"Q-UserEnabled", "true"}};
        if (!secured.isEmpty())
            reply.headers.insert("Q-Secured", secured);
        reply.mapOnReply = {{"qAuth", "GetSecured"}};
        reply.url = "http://127.0.0.1:1/v2/login";
        messages.clear();
        client->processReply(reply);
        disconnect(receiver);
        for (const QString& url : urls)
            QCOMPARE(url, QString("http://127.0.0.1:1/v2/login"));
        QCOMPARE(unanswered, reason.isEmpty() ? QStringList() : QStringList{reason});
        QVERIFY(messages.isEmpty());
    }

    // A security endpoint that does not answer is told with its address and
    // the network's reason, not as a bare failed connection; the title names
    // the server, by the name given for its address, else by the address.
    void unansweredQuestionIsToldWithItsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << "north"
                               << "HTTP Server Security Error [north]";
        QTest::newRow("not named") << ""
                                   << "HTTP Server Security Error [127.0.0.1]";
    }
    void unansweredQuestionIsToldWithItsReason()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        HttpClient* client = HttpClient::instance();
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        client->setServerName("south"); // of the address before
        client->setServerIp("127.0.0.1", port);
        // The endpoint's address again, also when a check below fails.
        const auto back = qScopeGuard([client] { client->setServerIp("127.0.0.1"); });
        if (!name.isEmpty())
            client->setServerName(name);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        messages.clear();
        client->getSecured();
        QVERIFY(failed.wait(5000));
        const QString reason = failed.at(0).at(0).toString();
        QVERIFY2(reason.contains("refused", Qt::CaseInsensitive), qPrintable(reason));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title(), title);
        QCOMPARE(messages[0].level(), 2);
        QVERIFY2(messages[0].message().contains(QString(":%1/").arg(port)),
                 qPrintable(messages[0].message()));
    }

    // Header names are read whatever their case, as a server or a proxy may
    // spell them: a reply over the network with its names in each spelling.
    void replyHeaderNamesInAnyCase_data()
    {
        QTest::addColumn<int>("spelling"); // 0 as sent by the server, 1 lower, 2 upper
        QTest::newRow("as the server spells them") << 0;
        QTest::newRow("lower case") << 1;
        QTest::newRow("upper case") << 2;
    }

    void replyHeaderNamesInAnyCase()
    {
        QFETCH(int, spelling);
        const auto name = [spelling](QByteArray text) {
            return spelling == 1 ? text.toLower() : spelling == 2 ? text.toUpper() : text;
        };
        const QByteArray reply = "HTTP/1.1 403 Forbidden\r\n" + name("Q-UserEnabled") +
                                 ": true\r\n" + name("Q-Secured") + ": true\r\n" +
                                 name("Q-UserType") + ": Viewer\r\n" + name("Q-ErrInfo") +
                                 ": Bad command\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server, reply] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, reply] {
                if (socket->peek(65536).contains("\r\n\r\n")) {
                    socket->readAll();
                    socket->write(reply);
                    socket->disconnectFromHost();
                }
            });
        });
        HttpClient* client = HttpClient::instance();
        client->invalidateSecureState(false);
        client->setServerIp("127.0.0.1", server.serverPort());
        // The endpoint's address again, also when a check below fails.
        const auto back = qScopeGuard([client] { client->setServerIp("127.0.0.1"); });
        QSignalSpy secured(client, &HttpClient::securedState);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        client->getSecured();
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10000));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString("Forbidden: Bad command"));
        QCOMPARE(secured.count(), 1);
        QCOMPARE(secured.at(0).at(0).toBool(), true);
        QCOMPARE(client->thisUserType(), QString("Viewer"));
    }

    void expiredUserStopsTheReply()
    {
        HttpClient* client = HttpClient::instance();
        QSignalSpy expired(client, &HttpClient::userExpired);
        QSignalSpy tokens(client, &HttpClient::securityTokenUpdate);
        // A well-formed token: a malformed one is refused by itself.
        const QByteArray token(64, '1');
        client->applyReplyHeaders({{"Q-UserExpired", "true"}, {"Q-Token", token}}, "anna");
        QCOMPARE(expired.count(), 1);
        QCOMPARE(expired.at(0).at(0).toString(), QString("anna"));
        QCOMPARE(tokens.count(), 0);
    }

    // Last: it ends the client's worker thread for the rest of the process.
    // The application's quit ends and joins the worker; a request after it
    // is dropped with a warning instead of waiting on the ended thread.
    void requestsAfterTheQuitAreDropped()
    {
        HttpClient* client = HttpClient::instance();
        client->setServerIp("127.0.0.1");
        const int asked = endpoint.questions();
        client->getSecured();
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.questions(), asked + 1, 5000);

        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QTest::ignoreMessage(QtWarningMsg,
                             "HTTP request not sent: the HTTP worker thread has ended");
        client->getSecured();
        QCOMPARE(endpoint.questions(), asked + 1);
    }
};

#define main tavrix_qtest_HttpClientTest
QTEST_GUILESS_MAIN(HttpClientTest)
#undef main
#include "HttpClientTest.moc"
