// The simulated server's counter lines: answered from its state in the form
// the client reads, refused for a taken or unknown name, pushed after every
// accepted change; a reply set per id still wins.
#include "SimJsonTest.h"

#include "sim_server/SimDemoState.h"

#include <grpc_client/CommandInterfaceClientCounterLine.h>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::json::CommandInterfaceClientCounterLine;
using korvanta::tavrix::sim::SimServer;
using Tree = boost::property_tree::ptree;
using namespace std::chrono_literals;

class SimCounterLinesTest : public SimJsonTest
{
protected:
    // The subscription is in place before a test sends its first command, so the first nextPush()
    // reads the push of that command.
    void SetUp() override
    {
        server.start();
        subscribe(pb::JSON_PUSH);
    }
    // Takes one pushed message per call, so a test must call it once for each accepted change, in
    // order.
    Tree nextPush() { return parse(nextPushMessage().json_push().text()); }

    // Only FORWARD or BACKWARD varies. The other values are fixed, and the list check below reads
    // some of them back, such as -0.25 for the y of Point1.
    CommandInterfaceClientCounterLine::UserDirection direction(bool forward)
    {
        CommandInterfaceClientCounterLine::UserDirection d;
        d.Point0 = {1.0, -2.0};
        d.Point1 = {1.0, -0.25};
        d.segmentIndex = 1;
        d.direction =
            forward ? korvanta::filter::detection::FORWARD : korvanta::filter::detection::BACKWARD;
        return d;
    }

    CommandInterfaceClientCounterLine builder;
    // Three points, the last with y = 2, so that the list can be checked for both its length and
    // its order.
    const CommandInterfaceClientCounterLine::Points points{{0, 0}, {2, 0}, {2, 2}};
};

// The steps build on each other: L is added, then renamed to M, which makes L unknown, and at last
// M is removed.
TEST_F(SimCounterLinesTest, AddEditRenameRemoveWithPushes)
{
    EXPECT_EQ(send(builder.to_json_addCounterLine("L", points, direction(true)))
                  .get<std::string>("reply"),
              "OK");
    Tree push = nextPush();
    EXPECT_EQ(push.get<std::string>("group"), "COUNTERLINE");
    EXPECT_EQ(push.get<std::string>("command.mode"), "AddCounterLine");
    EXPECT_EQ(push.get<std::string>("command.params.name"), "L");

    // The list carries the description form.
    const Tree list = send(builder.to_json_getCounterLines());
    ASSERT_EQ(list.get_child("result").size(), 1u);
    // A JSON array becomes children with empty keys in a property tree, hence front().second. The
    // reference points into list, which has to outlive it.
    const Tree& line = list.get_child("result").front().second;
    EXPECT_EQ(line.get<std::string>("name"), "L");
    EXPECT_EQ(line.get_child("Points").size(), 3u);
    EXPECT_EQ(line.get_child("Points").back().second.get<double>("y"), 2.0);
    EXPECT_EQ(line.get<std::string>("enabled"), "true");
    EXPECT_EQ(line.get<int>("UserDirection.segmentIndex"), 1);
    EXPECT_EQ(line.get<std::string>("UserDirection.direction"), "FORWARD");
    EXPECT_EQ(line.get<double>("UserDirection.Point1.y"), -0.25);

    // A taken name is refused, and nothing is pushed for it.
    EXPECT_EQ(send(builder.to_json_addCounterLine("L", points, direction(true)))
                  .get<std::string>("reply"),
              "FAIL");

    // A rename pushes the old name with the new one.
    EXPECT_EQ(send(builder.to_json_editCounterLine("L", std::string("M"), points, direction(false),
                                                   false))
                  .get<std::string>("reply"),
              "OK");
    // This also proves that the refused second add pushed nothing: its push would be read here in
    // place of the edit.
    push = nextPush();
    EXPECT_EQ(push.get<std::string>("command.mode"), "EditCounterLine");
    EXPECT_EQ(push.get<std::string>("command.params.name"), "L");
    EXPECT_EQ(push.get<std::string>("command.params.newName"), "M");
    EXPECT_EQ(push.get<std::string>("command.params.enabled"), "false");
    EXPECT_EQ(push.get<std::string>("command.params.UserDirection.direction"), "BACKWARD");
    // The rename changes the line in place: one line is left, not an old and a new one.
    ASSERT_EQ(server.snapshot().counterLines.size(), 1u);
    EXPECT_EQ(server.snapshot().counterLines[0].name, "M");

    // Unknown names are refused.
    EXPECT_EQ(send(builder.to_json_editCounterLine("L", boost::none, points, direction(true), true))
                  .get<std::string>("reply"),
              "FAIL");
    // L was a valid name until the rename, so this fails only if the old name is really gone.
    EXPECT_EQ(send(builder.to_json_removeCounterLine("L")).get<std::string>("reply"), "FAIL");

    EXPECT_EQ(send(builder.to_json_removeCounterLine("M")).get<std::string>("reply"), "OK");
    // The two refusals before it must not have pushed, or one of them would turn up here.
    push = nextPush();
    EXPECT_EQ(push.get<std::string>("command.mode"), "RemoveCounterLine");
    EXPECT_EQ(push.get<std::string>("command.params.name"), "M");
    EXPECT_TRUE(server.snapshot().counterLines.empty());
}

// The switch is first read back from the server's state, then the same question is answered by a
// reply set for its id.
TEST_F(SimCounterLinesTest, SwitchAndRepliesPerId)
{
    EXPECT_EQ(send(builder.to_json_setCounterLinesEnabled(false)).get<std::string>("reply"), "OK");
    const Tree enabled = send(builder.to_json_getCounterLinesEnabled());
    EXPECT_EQ(enabled.get<std::string>("reply"), "OK");
    EXPECT_EQ(enabled.get<std::string>("counterLinesEnabled"), "false");
    // The state still holds a valid answer, so a FAIL can come only from this reply.
    server.setJsonReply("getCounterLinesEnabled", R"({"reply":"FAIL"})");
    EXPECT_EQ(send(builder.to_json_getCounterLinesEnabled()).get<std::string>("reply"), "FAIL");
}

// Needs no running server: the demo state is filled into a plain SimState and looked at directly.
TEST(SimCounterLinesDemo, DemoSiteHoldsOneLine)
{
    korvanta::tavrix::sim::SimState state;
    korvanta::tavrix::sim::fillDemoState(state);
    ASSERT_EQ(state.counterLines.size(), 1u);
    EXPECT_EQ(state.counterLines[0].points.size(), 2u);
}

} // namespace
