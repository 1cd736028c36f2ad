#pragma once

#include <grpcpp/support/status.h>

#include <string>

namespace korvanta::tavrix {

// "[<code>] <message>", then ", <details>" when the details are not empty.
std::string grpcStatusText(const grpc::Status& status);

// UI message level of a failed call: 1 (warning) for CANCELLED, DEADLINE_EXCEEDED
// and UNAVAILABLE, which pass by themselves; 2 (error) for every other code.
int uiLevelByCode(const grpc::Status& status);

} // namespace korvanta::tavrix
