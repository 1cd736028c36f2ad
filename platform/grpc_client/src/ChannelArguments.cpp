#include "ChannelArguments.h"

#include <grpc/grpc.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace {

// A restarted server must be reached again within half a second: gRPC's
// default backoff grows to two minutes, ours stays at a quarter second.
constexpr int RECONNECT_BACKOFF_MS = 100;
constexpr int MAX_RECONNECT_BACKOFF_MS = 250;
// A ping goes out after five quiet seconds, and its answer is waited for as
// long as gRPC waits by default: a server (or a client) busy for a few
// seconds is no lost one, and dropping it would cut the operator off. A
// silent network still shows within half a minute; a server that goes away
// closes its connection and shows at once.
constexpr int KEEPALIVE_TIME_MS = 5000;
constexpr int KEEPALIVE_TIMEOUT_MS = 20000;
constexpr int MAX_MESSAGE_BYTES = 64 * 1024 * 1024;

} // namespace

grpc::ChannelArguments commandChannelArguments()
{
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, RECONNECT_BACKOFF_MS);
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, RECONNECT_BACKOFF_MS);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, MAX_RECONNECT_BACKOFF_MS);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, KEEPALIVE_TIME_MS);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, KEEPALIVE_TIMEOUT_MS);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    arguments.SetMaxReceiveMessageSize(MAX_MESSAGE_BYTES);
    // A fresh channel must really start afresh, not inherit a shared
    // connection that is waiting out its backoff.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return arguments;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
