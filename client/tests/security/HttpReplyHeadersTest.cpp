// The HTTP client's reading of the "Q-" reply headers, through its slots
// against an endpoint that answers every request with the headers a test
// chooses: what an expired account stops, what a token that is no token
// leaves behind, what a reply without an enabled flag means, and that the
// first secured answer is told even when it matches the client's default.
#include "messages/UiMsgBoard.h"
#include "security/HttpClient.h"

#include <message_board/CyberSecurityContract.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;

namespace {

const QString ACTING_USER = QStringLiteral("operator1");
const QString ACTING_PASSWORD = QStringLiteral("Operator#1");
const QByteArray SESSION_TOKEN = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const QByteArray NEW_SESSION_TOKEN =
    "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

QStringList spyTexts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& arguments : spy)
        out << arguments.at(0).toString();
    return out;
}

QVariantList spyValues(const QSignalSpy& spy)
{
    QVariantList out;
    for (const auto& arguments : spy)
        out << arguments.at(0);
    return out;
}

// The contract's stream key as lower-case hexadecimal text; empty for none.
QByteArray contractKeyHex()
{
    const auto key = CyberSecurityContract::instance().getSecurityToken();
    if (!key)
        return {};
    return QByteArray(reinterpret_cast<const char*>(key->data()), int(key->size())).toHex();
}

// Answers every request, whatever it asks, with one status and the header
// lines given (each ending in CRLF), without a body, and closes.
class CannedEndpoint : public QObject
{
public:
    CannedEndpoint()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }

    void answer(int status, const QByteArray& headerLines)
    {
        reply_ = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Refused") +
                 "\r\n" + headerLines + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& head = heads_[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        heads_.remove(socket);
        socket->write(reply_);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray reply_;
    QHash<QTcpSocket*, QByteArray> heads_;
};

} // namespace

class HttpReplyHeadersTest : public QObject
{
    Q_OBJECT

    QTemporaryDir downloads;
    UiMsgBoard board;
    QList<UiMsg> messages;
    CannedEndpoint endpoint;
    HttpClient* client = nullptr;

    // Runs a request of the client and waits until its reply was processed:
    // every reply ends in a login state or a failure, after its headers.
    // Fails the calling test function when it never was.
    void exchange(const std::function<void()>& request)
    {
        QSignalSpy loggedIn(client, &HttpClient::userLoggedIn);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        request();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn.count() + failed.count() > 0, 10000);
    }

    // A logged-in session holding SESSION_TOKEN as an "Editor" of a secured server.
    void logInWithToken()
    {
        endpoint.answer(200, "Q-UserEnabled: true\r\nQ-Token: " + SESSION_TOKEN +
                                 "\r\nQ-UserType: Editor\r\nQ-Secured: true\r\n");
        exchange([this] { client->logIn(ACTING_USER, ACTING_PASSWORD); });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(client->loggedIn());
        QCOMPARE(client->securityToken(), QString::fromLatin1(SESSION_TOKEN));
        QCOMPARE(contractKeyHex(), SESSION_TOKEN);
        messages.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(downloads.isValid());
        qputenv("DOWNLOADS", downloads.path().toUtf8());
        connect(
            &board, &UiMsgBoard::newMessage, this, [this](UiMsg m) { messages.append(m); },
            Qt::DirectConnection);
        QVERIFY(endpoint.listen());
        client = HttpClient::instance();
        client->setServerIp("127.0.0.1", endpoint.port());
    }

    // First: the client's belief starts as "not secured", and the first
    // answer must be told all the same; so must the first after an
    // invalidation.
    void firstSecuredAnswerIsTold()
    {
        QSignalSpy state(client, &HttpClient::securedState);
        QSignalSpy confirmed(client, &HttpClient::securedStateConfirmed);
        endpoint.answer(200, "Q-UserEnabled: true\r\nQ-Secured: false\r\n");
        exchange([this] { client->getSecured(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(spyValues(state), QVariantList{false});
        QCOMPARE(spyValues(confirmed), QVariantList{false});

        exchange([this] { client->getSecured(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(state.count(), 1);

        client->invalidateSecureState(false);
        state.clear();
        confirmed.clear();
        exchange([this] { client->getSecured(); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(spyValues(state), QVariantList{false});
        QCOMPARE(spyValues(confirmed), QVariantList{false});
        QVERIFY(!client->secured());
    }

    // Nothing after the expiry is read: not the token, the type, the
    // secured state, the error text nor the status.
    void expiredAccountStopsTheReply()
    {
        logInWithToken();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy expired(client, &HttpClient::userExpired);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        QSignalSpy tokens(client, &HttpClient::securityTokenUpdate);
        QSignalSpy types(client, &HttpClient::thisUserTypeUpdate);
        QSignalSpy state(client, &HttpClient::securedStateConfirmed);
        QSignalSpy present(client, &HttpClient::userPresentConfirmed);
        QSignalSpy loggedIn(client, &HttpClient::userLoggedIn);
        endpoint.answer(
            401, "Q-UserEnabled: true\r\nQ-UserExpired: true\r\nQ-Token: " + NEW_SESSION_TOKEN +
                     "\r\nQ-UserType: Admin\r\nQ-Secured: false\r\n"
                     "Q-UserPresent: true\r\nQ-ErrInfo: Account expired\r\n");
        exchange([this] { client->listUsers(ACTING_USER, ACTING_PASSWORD); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(spyTexts(expired), QStringList{ACTING_USER});
        QCOMPARE(spyTexts(failed), QStringList{"User expired"});
        QCOMPARE(client->securityToken(), QString::fromLatin1(SESSION_TOKEN));
        QCOMPARE(contractKeyHex(), SESSION_TOKEN);
        QCOMPARE(client->thisUserType(), QString("Editor"));
        QVERIFY(client->secured());
        QVERIFY(client->loggedIn());
        QCOMPARE(
            tokens.count() + types.count() + state.count() + present.count() + loggedIn.count(), 0);
        QVERIFY(messages.isEmpty());
    }

    void tokenAnswers_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper-case digits") << NEW_SESSION_TOKEN.toUpper() << true;
        QTest::newRow("too short") << SESSION_TOKEN.left(10) + "xyz" << false;
        QTest::newRow("one digit short") << SESSION_TOKEN.chopped(1) << false;
        QTest::newRow("one digit long") << SESSION_TOKEN + "0" << false;
        QTest::newRow("a letter past f") << "g" + SESSION_TOKEN.mid(1) << false;
        QTest::newRow("a blank inside")
            << SESSION_TOKEN.left(31) + " " + SESSION_TOKEN.mid(32) << false;
    }

    // A token that is no token clears both the client's and the stream's
    // copy of the session's key; a valid one replaces them.
    void tokenAnswers()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, valid);
        logInWithToken();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        endpoint.answer(200, "Q-UserEnabled: true\r\nQ-Token: " + token + "\r\n");
        exchange([this] { client->listUsers(ACTING_USER, ACTING_PASSWORD); });
        if (QTest::currentTestFailed())
            return;
        if (valid) {
            QCOMPARE(client->securityToken(), QString::fromLatin1(token));
            QCOMPARE(contractKeyHex(), token.toLower());
            QCOMPARE(failed.count(), 0);
        } else {
            QCOMPARE(client->securityToken(), QString());
            QCOMPARE(contractKeyHex(), QByteArray());
            QCOMPARE(spyTexts(failed), QStringList{"Invalid security token"});
        }
    }

    void enabledFlag_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << QByteArray("Q-UserEnabled: true\r\n") << true;
        QTest::newRow("no header") << QByteArray() << false;
        QTest::newRow("false") << QByteArray("Q-UserEnabled: false\r\n") << false;
        QTest::newRow("anything else") << QByteArray("Q-UserEnabled: yes\r\n") << false;
    }

    // Only "true" enables; a reply that does not say so disables the account
    // even when it logs in.
    void enabledFlag()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, enabled);
        QSignalSpy enabledSpy(client, &HttpClient::userEnabled);
        QSignalSpy failed(client, &HttpClient::lastRequestFailed);
        endpoint.answer(200, header + "Q-Token: " + SESSION_TOKEN + "\r\n");
        exchange([this] { client->logIn(ACTING_USER, ACTING_PASSWORD); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(client->enabled(), enabled);
        QCOMPARE(spyValues(enabledSpy), enabled ? QVariantList() : QVariantList{false});
        QCOMPARE(spyTexts(failed), enabled ? QStringList() : QStringList{"User disabled"});
        QVERIFY(client->loggedIn());
    }
};

#define main tavrix_qtest_HttpReplyHeadersTest
QTEST_GUILESS_MAIN(HttpReplyHeadersTest)
#undef main
#include "HttpReplyHeadersTest.moc"
