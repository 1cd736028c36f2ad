// The simulated server's rules, camera timing and stitching parameters:
// answered from its state in the form the client's rule list reads, refused
// for a taken or unknown rule, a renamed rule found by what it keeps; a reply
// set per id still wins.
#include "sim_server/SimDemoState.h"

#include "SimJsonTest.h"

#include <grpc_client/CommandInterfaceClientRules.h>
#include <rule_constraint/TimeConstraint.h>

#include <gtest/gtest.h>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::TimeConstraint;
using korvanta::TimeConstraintDay;
using korvanta::json::CommandInterfaceClientRules;

// The server starts with its default state and no scenario, and the tests count rules from zero.
// It connects without subscribing, since the checks here read only replies and the server's stored
// state.
class SimRulesTest : public SimJsonTest
{
protected:
    void SetUp() override
    {
        server.start();
        connect();
    }

    std::string replyOf(const std::stringstream& command)
    {
        // A reply without the key gives an empty text, so the caller's comparison fails and shows
        // it instead of an exception ending the test.
        return send(command).get<std::string>("reply", "");
    }
    // The listed rules by name.
    std::map<std::string, Tree> rules()
    {
        // Keying by name loses nothing as long as names are unique, which the server keeps up by
        // refusing a taken name.
        std::map<std::string, Tree> byName;
        const Tree reply = send(builder.to_json_getRules());
        for (const auto& rule : reply.get_child("result")) {
            byName[rule.second.get<std::string>("name")] = rule.second;
        }
        return byName;
    }

    // The tests compare 510 and 1020 as text after reading them back, so a change here has to be
    // made there too. The days not inserted are expected to come back as false.
    static TimeConstraint mondayAndFriday()
    {
        TimeConstraint window;
        window.enabled = true;
        window.intervalStart = 510;
        window.intervalEnd = 1020;
        window.insert(TimeConstraintDay::MONDAY);
        window.insert(TimeConstraintDay::FRIDAY);
        return window;
    }

    CommandInterfaceClientRules builder;
    // Stands for "no addresses" in the add and edit commands, which take an entry list and an exit
    // list for every kind of rule.
    const CommandInterfaceClientRules::UrlList none;
};

// Adds one rule of each of three kinds and reads them back, to show which keys depend on the kind
// of rule and which on the kind of source.
TEST_F(SimRulesTest, AddedRulesReadBackWithTheirTexts)
{
    EXPECT_EQ(send(builder.to_json_getRules()).get_child("result").size(), 0u);
    // The start and stop conditions are sent as numbers and read back as words: here start 1 comes
    // back as Enter and stop 3 as TriggerByNew.
    EXPECT_EQ(replyOf(builder.to_json_addRule("PtzCamera", 1, "P", "Zone", "u1", 644, 1, 3, none,
                                              none, mondayAndFriday())),
              "OK");
    const CommandInterfaceClientRules::UrlList entry{{"http://a/in", "https://b/in"}};
    const CommandInterfaceClientRules::UrlList exit{{"http://a/out"}};
    EXPECT_EQ(replyOf(builder.to_json_addRule("NetworkAction", 0, "N", "CounterLine", "Line 1", 900,
                                              0, 0, entry, exit, TimeConstraint())),
              "OK");
    // Addresses sent for another kind are not kept.
    EXPECT_EQ(replyOf(builder.to_json_addRule("Recording", 0, "R", "Zone", "u2", 0, 0, 0, entry,
                                              none, TimeConstraint())),
              "OK");

    // Not const, because the lookups by name below use operator[], which may insert.
    auto listed = rules();
    ASSERT_EQ(listed.size(), 3u);
    const Tree& ptz = listed["P"];
    EXPECT_EQ(ptz.get<std::string>("type"), "PtzCamera");
    // The property tree holds scalars as text, so numbers and flags are compared as strings
    // whether or not the reply quotes them.
    EXPECT_EQ(ptz.get<std::string>("order"), "1");
    EXPECT_EQ(ptz.get<std::string>("enabled"), "true");
    EXPECT_EQ(ptz.get<std::string>("track_type"), "644");
    EXPECT_EQ(ptz.get<std::string>("track_start"), "Enter");
    EXPECT_EQ(ptz.get<std::string>("track_stop"), "TriggerByNew");
    EXPECT_EQ(ptz.get<std::string>("source_type"), "Zone");
    EXPECT_EQ(ptz.get<std::string>("zone_id"), "u1");
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.enabled"), "true");
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.intervalStart"), "510");
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.intervalEnd"), "1020");
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.days.Monday"), "true");
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.days.Friday"), "true");
    // A day outside the window is listed as false and not left out, so a reader can rely on its
    // key being there.
    EXPECT_EQ(ptz.get<std::string>("timeConstraint.days.Sunday"), "false");
    EXPECT_FALSE(ptz.get_child_optional("Polymorphic"));
    // A rule on a zone carries zone_id and no source_id. The counter line rule below carries its
    // line's name in source_id and an empty zone_id.
    EXPECT_FALSE(ptz.get_child_optional("source_id"));

    const Tree& network = listed["N"];
    EXPECT_EQ(network.get<std::string>("source_type"), "CounterLine");
    EXPECT_EQ(network.get<std::string>("source_id"), "Line 1");
    // This get has no default and would throw for a missing key, so the check also says that
    // zone_id is present though empty.
    EXPECT_EQ(network.get<std::string>("zone_id"), "");
    // A start condition of 0 has no word and reads back as an empty text.
    EXPECT_EQ(network.get<std::string>("track_start"), "");
    EXPECT_EQ(network.get<std::string>("timeConstraint.enabled"), "false");
    std::vector<std::string> entries;
    for (const auto& url : network.get_child("Polymorphic.entry_urls")) {
        entries.push_back(url.second.data());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"http://a/in", "https://b/in"}));
    EXPECT_EQ(network.get_child("Polymorphic.exit_urls").size(), 1u);

    EXPECT_FALSE(listed["R"].get_child_optional("Polymorphic"));
    // Looks at the stored rule as well as the reply, so the addresses are known to be dropped on
    // arrival and not merely left out of the list. Index 2 relies on rules being kept in the order
    // they were added.
    EXPECT_TRUE(server.snapshot().rules[2].entryUrls.empty());
}

TEST_F(SimRulesTest, EditRemoveAndRefusals)
{
    // Asserted rather than expected, because the refusals below only mean something against these
    // two stored rules.
    ASSERT_EQ(replyOf(builder.to_json_addRule("PtzCamera", 0, "P", "Zone", "u1", 644, 1, 2, none,
                                              none, TimeConstraint())),
              "OK");
    const CommandInterfaceClientRules::UrlList entry{{"http://a/in"}};
    ASSERT_EQ(replyOf(builder.to_json_addRule("NetworkAction", 0, "N", "Zone", "u1", 0, 0, 0, entry,
                                              none, TimeConstraint())),
              "OK");

    // A stringstream cannot be copied, so neither can a Case. The loop therefore has to take the
    // cases by reference.
    struct Case
    {
        const char* what;
        std::stringstream command;
    };
    // The removals each differ from a stored rule in a single point, so type, name, source kind
    // and source must all fit. The unknown edit uses order 5 on purpose: with order 0 it would be
    // the only PtzCamera rule of that order and would count as a rename of P.
    Case refused[] = {
        {"taken name", builder.to_json_addRule("Recording", 0, "P", "Zone", "u2", 0, 0, 0, none,
                                               none, TimeConstraint())},
        {"empty name", builder.to_json_addRule("Recording", 0, "", "Zone", "u2", 0, 0, 0, none,
                                               none, TimeConstraint())},
        {"edit unknown", builder.to_json_editRule("PtzCamera", 5, "Q", "Zone", "u1", 0, 1, 2, true,
                                                  none, none, TimeConstraint())},
        {"remove unknown", builder.to_json_removeRule("PtzCamera", "Q", "Zone", "u1")},
        {"remove of another type", builder.to_json_removeRule("Recording", "P", "Zone", "u1")},
        {"remove from another zone", builder.to_json_removeRule("PtzCamera", "P", "Zone", "u2")},
        {"remove from another source",
         builder.to_json_removeRule("NetworkAction", "N", "CounterLine", "u1")},
    };
    for (Case& c : refused) {
        EXPECT_EQ(replyOf(c.command), "FAIL") << c.what;
    }
    // None of the refused commands may have added or removed a rule on the way to its failure.
    EXPECT_EQ(server.snapshot().rules.size(), 2u);

    // The name still matches, so the rule is found by it even though order, zone and enabled flag
    // all change in the same edit.
    EXPECT_EQ(replyOf(builder.to_json_editRule("PtzCamera", 3, "P", "Zone", "u3", 388, 1, 1, false,
                                               none, none, mondayAndFriday())),
              "OK");
    auto listed = rules();
    EXPECT_EQ(listed["P"].get<std::string>("order"), "3");
    EXPECT_EQ(listed["P"].get<std::string>("enabled"), "false");
    EXPECT_EQ(listed["P"].get<std::string>("zone_id"), "u3");
    // A stop condition of 1 reads as Exit, whereas a start condition of 1 reads as Enter: the two
    // numbers have separate word lists.
    EXPECT_EQ(listed["P"].get<std::string>("track_stop"), "Exit");
    EXPECT_EQ(listed["P"].get<std::string>("timeConstraint.intervalStart"), "510");

    // The edit moved P to zone u3, so the removal has to name u3; with u1 it would be refused like
    // the wrong zone above.
    EXPECT_EQ(replyOf(builder.to_json_removeRule("PtzCamera", "P", "Zone", "u3")), "OK");
    EXPECT_EQ(replyOf(builder.to_json_removeRule("NetworkAction", "N", "Zone", "u1")), "OK");
    EXPECT_TRUE(server.snapshot().rules.empty());

    // The state alone would answer with an empty list here, so the FAIL can only come from the
    // text set for this id.
    server.setJsonReply("getRules", R"({"reply":"FAIL"})");
    EXPECT_EQ(replyOf(builder.to_json_getRules()), "FAIL");
}

// An edit carries the rule as it is to become: a renamed rule is the one of
// its kind and order, told apart by its source where several share those
// (as after a removal and an addition); the rename keeps the edit's other
// changes. An edit that fits no single rule changes nothing.
TEST_F(SimRulesTest, RenamedRuleIsFoundByKindAndOrder)
{
    // Both recordings have order 0 and differ only in name and zone, so kind and order alone
    // cannot tell which of them a renamed edit means.
    for (const auto& [name, zone] : {std::pair{"Record_A", "u1"}, std::pair{"Record_B", "u2"}}) {
        ASSERT_EQ(replyOf(builder.to_json_addRule("Recording", 0, name, "Zone", zone, 0, 0, 0, none,
                                                  none, TimeConstraint())),
                  "OK");
    }
    ASSERT_EQ(replyOf(builder.to_json_addRule("PtzCamera", 0, "Follow", "Zone", "u1", 644, 1, 2,
                                              none, none, TimeConstraint())),
              "OK");

    struct Case
    {
        const char* what;
        std::stringstream edit;
        const char* reply;
        // Comparing the whole list in order shows that a renamed rule stays in its place and that
        // a refused edit leaves the list alone.
        std::vector<std::string> names; // the rules afterwards, in order
    };
    // The cases run in sequence on one server, so each starts from the names the previous one
    // left. The second finds two recordings of order 0 and picks Record_B by zone u2. The third
    // finds the same two, but neither is on u3. The fourth finds no Stitching rule at all.
    Case cases[] = {
        {"renamed, disabled and scheduled",
         builder.to_json_editRule("PtzCamera", 0, "Follow_Night", "Zone", "u1", 644, 1, 2, false,
                                  none, none, mondayAndFriday()),
         "OK",
         {"Record_A", "Record_B", "Follow_Night"}},
        {"one of two of its kind and order, by its source",
         builder.to_json_editRule("Recording", 0, "Record_Gate", "Zone", "u2", 0, 0, 0, true, none,
                                  none, TimeConstraint()),
         "OK",
         {"Record_A", "Record_Gate", "Follow_Night"}},
        {"two of its kind and order, neither of its source",
         builder.to_json_editRule("Recording", 0, "Record_C", "Zone", "u3", 0, 0, 0, true, none,
                                  none, TimeConstraint()),
         "FAIL",
         {"Record_A", "Record_Gate", "Follow_Night"}},
        {"renamed and of another kind",
         builder.to_json_editRule("Stitching", 0, "Stitch", "Zone", "u1", 0, 0, 0, true, none, none,
                                  TimeConstraint()),
         "FAIL",
         {"Record_A", "Record_Gate", "Follow_Night"}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(replyOf(c.edit), c.reply) << c.what;
        std::vector<std::string> names;
        for (const auto& rule : server.snapshot().rules) {
            names.push_back(rule.name);
        }
        EXPECT_EQ(names, c.names) << c.what;
    }
    // Copied, not bound by reference into the map: rules() returns a temporary, and a reference to
    // one of its elements would outlive it.
    const Tree night = rules()["Follow_Night"];
    EXPECT_EQ(night.get<std::string>("enabled"), "false");
    EXPECT_EQ(night.get<std::string>("timeConstraint.intervalStart"), "510");
    EXPECT_EQ(night.get<std::string>("track_type"), "644");
    EXPECT_EQ(rules()["Record_Gate"].get<std::string>("zone_id"), "u2");
}

TEST_F(SimRulesTest, TimingAndStitchingStoredAndReadBack)
{
    Tree timing = send(builder.to_json_GetCameraTiming());
    EXPECT_EQ(timing.get<std::string>("reply"), "OK");
    EXPECT_EQ(timing.get<std::string>("result.PTZTimeSwitching"), "false");

    // The interval comes before the buffer size in this call. The two values differ, so a mix-up
    // between them would show in the texts read back.
    EXPECT_EQ(replyOf(builder.to_json_EditCameraTiming(true, 45, 4)), "OK");
    timing = send(builder.to_json_GetCameraTiming());
    EXPECT_EQ(timing.get<std::string>("result.PTZTimeSwitching"), "true");
    EXPECT_EQ(timing.get<std::string>("result.timeSwitching.bufferSize"), "4");
    EXPECT_EQ(timing.get<std::string>("result.timeSwitching.interval"), "45");

    EXPECT_EQ(replyOf(builder.to_json_EditObjectStitchingParams(12.3f, 900, true, 388)), "OK");
    const Tree stitching = send(builder.to_json_GetObjectStitchingParams());
    EXPECT_EQ(stitching.get<std::string>("reply"), "OK");
    // The value is sent as a float, and 12.3f widened to double is not exactly 12.3. Comparing the
    // text requires the short form and would catch a long tail of digits.
    EXPECT_EQ(stitching.get<std::string>("result.stitching_distance_threshold"), "12.3");
    EXPECT_EQ(stitching.get<std::string>("result.stitching_dead_time_threshold"), "900");
    EXPECT_EQ(stitching.get<std::string>("result.stitching_add_dead_objects_to_trackable"), "true");
    EXPECT_EQ(stitching.get<std::string>("result.stitching_classification_type_check"), "388");
    // The same edits seen in the server's state, where the class check is held as a number and not
    // as text.
    const auto state = server.snapshot();
    EXPECT_TRUE(state.ptzTimeSwitching);
    EXPECT_EQ(state.stitchingClassType, 388u);
}

// Needs no server: the demo state is filled into a local object and inspected directly.
TEST(SimRulesDemo, DemoSiteHoldsRulesAndTrackingValues)
{
    korvanta::tavrix::sim::SimState state;
    korvanta::tavrix::sim::fillDemoState(state);
    std::vector<std::string> types;
    std::vector<int> ptzOrders;
    for (const auto& rule : state.rules) {
        types.push_back(rule.type);
        if (rule.type == "PtzCamera") {
            ptzOrders.push_back(rule.order);
        }
    }
    // The whole order is pinned because the checks below reach for the rules by position, the
    // recording at 0 and the network action at 3.
    EXPECT_EQ(types,
              (std::vector<std::string>{"Recording", "PtzCamera", "PtzCamera", "NetworkAction"}));
    // The field zoneId holds the source for either kind: a zone is referred to by its uuid, a
    // counter line further down by its name.
    EXPECT_EQ(state.rules[0].zoneId, state.zones[pb::EVENT].front().uuid());
    EXPECT_EQ(ptzOrders, (std::vector<int>{0, 1}));
    EXPECT_EQ(state.rules[3].source, "CounterLine");
    EXPECT_EQ(state.rules[3].zoneId, state.counterLines.front().name);
    // Only the total is pinned, so the two addresses may be split between entry and exit in any
    // way.
    EXPECT_EQ(state.rules[3].entryUrls.size() + state.rules[3].exitUrls.size(), 2u);
    // Not what the screens show before the server answers (1, 10, 7.0, 300).
    EXPECT_NE(state.timingBufferSize, 1u);
    EXPECT_NE(state.timingInterval, 10);
    EXPECT_NE(state.stitchingDistance, 7.0);
    EXPECT_NE(state.stitchingDeadTime, 300u);
}

} // namespace
