// The keepalive of the command channel, as gRPC reads its arguments: a live
// server that is slow to answer a ping keeps its connection, a silent one is
// still found.
#include "../src/ChannelArguments.h"

#include <grpc/grpc.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using korvanta::tavrix::grpc_client::commandChannelArguments;

// gRPC's own wait for a ping's answer when nothing else is set.
constexpr int GRPC_DEFAULT_KEEPALIVE_TIMEOUT_MS = 20000;
// The shortest ping interval the simulated server accepts from a client.
constexpr int SERVER_MIN_PING_INTERVAL_MS = 1000;
// How long a network that went silent may go unnoticed.
constexpr int SILENCE_NOTICED_MS = 30000;

// The integer argument of that key; -1 when there is none.
int integerArgument(const grpc::ChannelArguments& arguments, const char* key)
{
    const grpc_channel_args raw = arguments.c_channel_args();
    for (std::size_t i = 0; i < raw.num_args; ++i) {
        if (std::strcmp(raw.args[i].key, key) == 0 && raw.args[i].type == GRPC_ARG_INTEGER) {
            return raw.args[i].value.integer;
        }
    }
    return -1;
}

TEST(ChannelArgumentsTest, ABusyServerKeepsItsConnectionAndASilentOneIsFound)
{
    const grpc::ChannelArguments arguments = commandChannelArguments();
    const int pingAfter = integerArgument(arguments, GRPC_ARG_KEEPALIVE_TIME_MS);
    const int answerWait = integerArgument(arguments, GRPC_ARG_KEEPALIVE_TIMEOUT_MS);
    // A server (or this client) held up for some seconds answers late: the
    // connection waits for the answer as long as gRPC does by default.
    EXPECT_GE(answerWait, GRPC_DEFAULT_KEEPALIVE_TIMEOUT_MS);
    // Pings go out, no more often than the server lets a client ping, also
    // on a connection without calls.
    EXPECT_GE(pingAfter, SERVER_MIN_PING_INTERVAL_MS);
    EXPECT_EQ(integerArgument(arguments, GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS), 1);
    // A silent network still shows, within half a minute.
    EXPECT_LE(pingAfter + answerWait, SILENCE_NOTICED_MS);
}

} // namespace
