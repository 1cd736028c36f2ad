#pragma once

#include "ClientHarness.h"

#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "tavrix_client/TavrixClient.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

// Records the client's command signals into the harness's signal log, and
// every UI message as "level|title|text", from the moment it is built.
class CommandRecorder
{
public:
    explicit CommandRecorder(ClientHarness& harness) : h(harness)
    {
        QObject::connect(
            &ClientHarness::board(), &korvanta::tavrix::messaging::UiMsgBoard::newMessage, &context,
            [this](korvanta::tavrix::messaging::UiMsg msg) {
                std::lock_guard<std::mutex> guard(lock);
                messages.append(QString::number(msg.level()) + "|" + msg.title() + "|" +
                                msg.message());
            },
            Qt::DirectConnection);
    }

    // Records the signal under its name; arguments as QVariants.
    template <typename... Args>
    void watch(const char* name, void (korvanta::tavrix::TavrixClient::*signal)(Args...))
    {
        watched.append(name);
        SignalLog* log = &h.log;
        QObject::connect(
            h.client, signal, &context,
            [log, name](Args... args) {
                log->add(name, QVariantList{QVariant::fromValue(args)...});
            },
            Qt::DirectConnection);
    }

    // "name(arg,arg)" of the watched signals, in the order recorded.
    QStringList signalTexts() const
    {
        QStringList result;
        for (const SignalLog::Entry& entry : h.log.all()) {
            if (watched.contains(entry.name)) {
                QStringList args;
                for (const QVariant& arg : entry.args) {
                    args.append(arg.toString());
                }
                result.append(entry.name + "(" + args.join(",") + ")");
            }
        }
        return result;
    }

    QStringList uiMessages() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }

private:
    ClientHarness& h;
    QStringList watched;
    QObject context;
    mutable std::mutex lock;
    QStringList messages;
};
