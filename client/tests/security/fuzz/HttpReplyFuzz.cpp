// A reply of the HTTP security endpoint: the input's first byte picks the
// status, the text up to the first NUL byte holds the header lines ("name:
// value", one a line) and the rest is the body. The client applies it as the
// reply to a request of a logged-in administrator, so that the encrypted
// user list and settings are decrypted with that password.

#include "FuzzQt.h"
#include "FuzzSupport.h"

#include "security/HttpClient.h"

#include <message_board/CyberSecurityContract.h>

#include <QTemporaryDir>

namespace {

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::http_client::HttpReplyData;

QCoreApplication& application()
{
    static QTemporaryDir folder;
    // The client keeps the logged-in user's name in the settings file of the
    // user data folder.
    qputenv("DOWNLOADS", folder.path().toUtf8());
    return korvanta::fuzz::qtApplication("http_reply_fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    if (size == 0) {
        return 0;
    }
    static const int statuses[] = {200, 401, 403, 500};
    const auto texts = korvanta::fuzz::twoTexts(data + 1, size - 1);
    HttpReplyData reply;
    reply.hasStatus = (data[0] & 0x80) == 0;
    reply.status = statuses[data[0] & 3];
    reply.reasonPhrase = QStringLiteral("Reason");
    reply.url = QStringLiteral("http://127.0.0.1:8080/v2/login");
    for (const QByteArray& line : QByteArray::fromStdString(texts.first).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0) {
            reply.headers.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    reply.body = QByteArray::fromStdString(texts.second);
    reply.mapOnReply = {{QStringLiteral("thisUser"), QStringLiteral("admin")},
                        {QStringLiteral("thisPwd"), QStringLiteral("Admin#123")}};

    HttpClient* client = HttpClient::instance();
    client->processReply(reply);
    // A token is stored whole or not at all.
    const QString token = client->securityToken();
    KORVANTA_FUZZ_CHECK(
        token.isEmpty() ||
        korvanta::messaging::CyberSecurityContract::instance().getSecurityToken().has_value());
    client->logOut();
    QCoreApplication::processEvents();
    return 0;
}
