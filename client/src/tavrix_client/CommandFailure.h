#pragma once

#include "messages/UiMsgStream.h"
#include "tavrix_client/GrpcStatusText.h"

#include <grpcpp/support/status.h>

#include <QString>

class LoggedComponent;

namespace korvanta::tavrix {

// Shared by the command parts of TavrixClient.

// The status's error message as the result signals carry it.
inline QString statusMessage(const grpc::Status& status)
{
    return QString::fromStdString(status.error_message());
}

// Stands for the level by code in postCommandFailure.
constexpr int LEVEL_BY_CODE = -1;

// Posts a failed command's UI message (also written to the owner's log):
// the title, then `text`, or the status text when `text` is null.
inline void postCommandFailure(LoggedComponent* owner, int level, const QString& title,
                               const grpc::Status& status, const QString* text = nullptr)
{
    messaging::UiMsgStream msg(owner, level == LEVEL_BY_CODE ? uiLevelByCode(status) : level,
                               false);
    msg.title() << title;
    msg.text() << (text ? *text : QString::fromStdString(grpcStatusText(status)));
}

// Posts a UI message of the level with the title and text (also written to
// the owner's log).
inline void postFailure(LoggedComponent* owner, int level, const char* title, const QString& text)
{
    messaging::UiMsgStream msg(owner, level, false);
    msg.title() << title;
    msg.text() << text;
}

} // namespace korvanta::tavrix
