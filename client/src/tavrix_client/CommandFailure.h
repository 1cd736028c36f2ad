#pragma once

#include "tavrix_client/GrpcStatusText.h"
#include "tavrix_client/TavrixClient.h"

#include <grpcpp/support/status.h>

#include <QString>

namespace korvanta::tavrix {

// Shared by the command parts of TavrixClient.

// The status's error message as the result signals carry it.
inline QString statusMessage(const grpc::Status& status)
{
    return QString::fromStdString(status.error_message());
}

// Stands for the level by code in postCommandFailure.
constexpr int LEVEL_BY_CODE = -1;

// Posts a failed command's UI message (also written to the client's log):
// the title with the client's server named, then `text`, or the status text
// when `text` is null.
inline void postCommandFailure(TavrixClient* owner, int level, const QString& title,
                               const grpc::Status& status, const QString* text = nullptr)
{
    owner->postUiMessage(level == LEVEL_BY_CODE ? uiLevelByCode(status) : level,
                         owner->titleForServer(title),
                         text ? *text : QString::fromStdString(grpcStatusText(status)));
}

// Posts a UI message of the level with the title (the client's server named)
// and text (also written to the client's log).
inline void postFailure(TavrixClient* owner, int level, const char* title, const QString& text)
{
    owner->postUiMessage(level, owner->titleForServer(title), text);
}

} // namespace korvanta::tavrix
