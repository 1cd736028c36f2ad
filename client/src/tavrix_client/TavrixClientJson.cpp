// The JSON command channel of TavrixClient.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/JsonLogMask.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace korvanta::tavrix {

namespace {

constexpr qint64 JSON_PACING_MS = 100;
constexpr int LOGGED_REPLY_BYTES = 1024;

QString commandIdOf(const QString& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    return document.object().value("command").toObject().value("id").toString();
}

} // namespace

void TavrixClient::sendJsonMessage(const std::stringstream& json, JsonReplyFunc jsonReplyFunc)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::sendJsonMessage")) {
        return;
    }
    const QString text = QString::fromStdString(json.str());
    QMetaObject::invokeMethod(this, "doSendJsonMessage", Qt::QueuedConnection, Q_ARG(QString, text),
                              Q_ARG(JsonReplyFunc, jsonReplyFunc));
}

void TavrixClient::doSendJsonMessage(QString message, JsonReplyFunc jsonReplyFunc)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::doSendJsonMessage")) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const auto steadyNow = std::chrono::steady_clock::now();
    const bool postpone = lastJsonSendTime.msecsTo(now) < JSON_PACING_MS;

    JsonSendStep step{QPointer<TavrixClient>(this),
                      transport,
                      message,
                      std::move(jsonReplyFunc),
                      commandIdOf(message),
                      postpone ? steadyNow + std::chrono::milliseconds(JSON_PACING_MS) : steadyNow};
    lastJsonSendTime = now;
    // A command never leaves before one called earlier: while an earlier one
    // still waits, this one waits behind it, however long ago the call
    // before it was. The command thread may have been busy, or the timer
    // late, past an earlier command's time.
    if (!postpone && pendingJsonSends.empty()) {
        runJsonSendStep(step);
        return;
    }
    if (!pendingJsonSends.empty() && step.due < pendingJsonSends.back().due) {
        step.due = pendingJsonSends.back().due;
    }
    pendingJsonSends.push_back(std::move(step));
    sendDueJsonMessages();
}

void TavrixClient::sendDueJsonMessages()
{
    const auto now = std::chrono::steady_clock::now();
    while (!pendingJsonSends.empty() && pendingJsonSends.front().due <= now) {
        const JsonSendStep step = std::move(pendingJsonSends.front());
        pendingJsonSends.pop_front();
        runJsonSendStep(step);
    }
    if (pendingJsonSends.empty()) {
        jsonSendTimer->stop();
        return;
    }
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(pendingJsonSends.front().due - now);
    jsonSendTimer->start(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

void TavrixClient::runJsonSendStep(const JsonSendStep& step)
{
    TavrixClient* client = step.client.data();
    if (client == nullptr || !client->running) {
        return;
    }
    std::shared_ptr<grpc_client::GrpcClientUI> transport = step.transport.lock();
    if (!transport) {
        return;
    }
    client->logger.debugStream() << "Send JSON:" << maskPasswords(step.message).toStdString();
    const JsonReplyFunc replyFunc = step.reply;
    const QString commandId = step.commandId;
    transport->requestSendJson(
        step.message.toStdString(),
        [client, transport, replyFunc](const std::string& reply) {
            // A retired client's callers have moved on: the answer is theirs
            // no longer.
            if (!client->running || client->retired) {
                return;
            }
            const QString text = QString::fromStdString(reply);
            if (!text.isEmpty()) {
                const QString logged = maskPasswords(
                    QString::fromUtf8(QByteArray::fromStdString(reply).left(LOGGED_REPLY_BYTES)));
                client->logger.debugStream() << "Received JSON:" << logged.toStdString();
                replyFunc(text, false);
            } else {
                client->logger.debugStream() << "Empty JSON received: OK";
            }
            Q_EMIT client->sendJsonMessageComplete(true, text);
        },
        [client, transport, replyFunc, commandId](const grpc::Status& status) {
            // Also a command that retiring the client cancelled: that failure
            // is not the server's.
            if (!client->running || client->retired ||
                status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            const QString error = statusMessage(status);
            replyFunc(error, true);
            Q_EMIT client->sendJsonMessageComplete(false, error);
            // The message reaches the status bar and the log only after the
            // reply function and the signal.
            client->postUiMessage(1, client->titleForServer("Error received for api " + commandId),
                                  QString::fromStdString(grpcStatusText(status)));
        });
}

} // namespace korvanta::tavrix
