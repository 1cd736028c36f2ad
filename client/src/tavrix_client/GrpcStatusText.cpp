/*
 * Turns a gRPC status into the parts of a user message: a text led by the numeric code, such as
 * "[14] connection refused" for UNAVAILABLE, and a level chosen by code alone.
 */
#include "tavrix_client/GrpcStatusText.h"

namespace korvanta::tavrix {

std::string grpcStatusText(const grpc::Status& status)
{
    std::string text =
        "[" + std::to_string(static_cast<int>(status.error_code())) + "] " + status.error_message();
    if (!status.error_details().empty()) {
        text += ", " + status.error_details();
    }
    return text;
}

int uiLevelByCode(const grpc::Status& status)
{
    switch (status.error_code()) {
    case grpc::StatusCode::CANCELLED:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::UNAVAILABLE: return 1;
    default: return 2;
    }
}

} // namespace korvanta::tavrix
