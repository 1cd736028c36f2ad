#pragma once

#include <grpcpp/support/channel_arguments.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// The arguments of every command channel: a restarted server reached again
/// within half a second, a silent one found by keepalive pings, and messages
/// up to 64 MiB.
grpc::ChannelArguments commandChannelArguments();

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
