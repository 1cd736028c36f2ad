#pragma once

#include "CallEngine.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Default deadline of a unary request.
constexpr std::chrono::milliseconds UNARY_DEADLINE{10000};

/// Starts a unary call of `method` (a Stub::PrepareAsync... member) with a
/// copy of `request`. `onReply` gets the response of a call that ended OK and
/// may still hand an error to `error`; `error` gets every failed status.
template <class Request, class Response>
void unaryRequest(CallEngine& engine, const std::shared_ptr<grpc::Channel>& channel,
                  std::unique_ptr<grpc::ClientAsyncResponseReader<Response>> (
                      CallEngine::Stub::*method)(grpc::ClientContext*, const Request&,
                                                 grpc::CompletionQueue*),
                  const Request& request, std::function<void(Response&)> onReply,
                  std::function<void(const grpc::Status&)> error,
                  std::chrono::milliseconds deadline = UNARY_DEADLINE)
{
    engine.unary<Response>(
        channel,
        [method, request](CallEngine::Stub& stub, grpc::ClientContext* context,
                          grpc::CompletionQueue* queue) {
            return (stub.*method)(context, request, queue);
        },
        deadline,
        [onReply = std::move(onReply), error = std::move(error)](const grpc::Status& status,
                                                                 Response& response) {
            if (!status.ok()) {
                if (error) {
                    error(status);
                }
            } else if (onReply) {
                onReply(response);
            }
        });
}

/// The INTERNAL status of a reply that cannot be understood.
inline grpc::Status badReply(const std::string& reason)
{
    return grpc::Status(grpc::StatusCode::INTERNAL, reason);
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
