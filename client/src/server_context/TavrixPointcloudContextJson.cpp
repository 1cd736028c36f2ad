#include "server_context/TavrixPointcloudContext.h"

#include "server_context/ContextInternals.h"
#include "tavrix_client/TavrixClient.h"

#include <utility>

void TavrixPointcloudContext::sendJson(const std::stringstream& command,
                                       korvanta::tavrix::JsonReplyFunc reply)
{
    if (!grpc_) {
        logger.warn("JSON command: no command connection, nothing was sent to the server");
        return;
    }
    // The answer is taken on the GUI thread, and only while the client that
    // sent the command is the context's: a reply runs on a transport thread
    // while its client lives.
    korvanta::tavrix::TavrixClient* client = grpc_;
    grpc_->sendJsonMessage(command,
                           [client, reply = std::move(reply)](const QString& text, bool error) {
                               client->deliver([reply, text, error] { reply(text, error); });
                           });
}

korvanta::tavrix::JsonReplyFunc TavrixPointcloudContext::guardedReply(GuardedReaction react)
{
    // The reply may arrive after the context is gone: the guard is cleared
    // under its lock by the destructor, so a reaction either runs on a live
    // context or not at all.
    const std::weak_ptr<SecurityGuard> guard = securityGuard_;
    return [guard, react = std::move(react)](const QString& reply, bool error) {
        const auto held = guard.lock();
        if (!held)
            return;
        std::lock_guard<std::mutex> lock(held->lock);
        if (held->context)
            react(*held->context, reply, error);
    };
}
