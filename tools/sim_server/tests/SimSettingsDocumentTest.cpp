// The demonstration site's settings document and its simplified list, and
// the writes the client's settings screen sends back into such a document.
#include "sim_server/SimDemoState.h"
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <boost/property_tree/json_parser.hpp>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace pb = korvanta::tavrix::protobuf;
namespace pt = boost::property_tree;
using korvanta::tavrix::sim::SimServer;
using korvanta::tavrix::sim::SimState;
using namespace std::chrono_literals;

// read_json throws on malformed text, which fails the calling test, so parsing is itself a check
// that the text is JSON. The tree keeps numbers and booleans as text, which is why the tests
// compare them with strings.
pt::ptree parseJson(const std::string& text)
{
    std::istringstream input(text);
    pt::ptree tree;
    pt::read_json(input, tree);
    return tree;
}

// Every setting object below `node`, by its dot-separated path.
void collectSettings(const pt::ptree& node, const std::string& path,
                     std::map<std::string, pt::ptree>& out)
{
    for (const auto& child : node) {
        const std::string childPath = path.empty() ? child.first : path + "." + child.first;
        // A direct child named "value" marks a setting object. The walk stops there, so members
        // such as "type" or "min" never become paths of their own. A leaf without "value" has no
        // children and adds nothing.
        if (child.second.find("value") != child.second.not_found()) {
            out[childPath] = child.second;
        } else {
            collectSettings(child.second, childPath, out);
        }
    }
}

pb::SettingsResponse settingsCall(pb::TavrixService::Stub& stub, pb::SettingsCommand command,
                                  const std::string& text)
{
    pb::SettingsRequest request;
    request.set_command(command);
    request.set_format(pb::JSON_FORMAT);
    request.set_stream(text);
    pb::SettingsResponse response;
    grpc::ClientContext context;
    // Without a deadline a server that doesn't answer would block the test; with it the call ends
    // with an error status after five seconds.
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failed call the caller still goes on with the response.
    EXPECT_TRUE(stub.Settings(&context, request, &response).ok());
    return response;
}

TEST(SimSettingsDocumentTest, DemoSiteNamesBasicSettingsOfItsDocument)
{
    SimState state;
    korvanta::tavrix::sim::fillDemoState(state);
    std::map<std::string, pt::ptree> settings;
    collectSettings(state.settings, "", settings);

    std::set<std::string> types;
    int ranged = 0;
    bool severalLines = false;
    for (const auto& entry : settings) {
        // get without a default throws when the member is missing, so the loop also requires
        // "type" and "text" of every setting.
        types.insert(entry.second.get<std::string>("type"));
        // Adds 1 only when both bounds are present; a setting with a single bound isn't counted.
        ranged += entry.second.count("min") != 0 && entry.second.count("max") != 0;
        severalLines |= entry.second.get<std::string>("text").find('\n') != std::string::npos;
    }
    // Equality of sets works both ways: each of the six types must occur, and no other may.
    EXPECT_EQ(types, (std::set<std::string>{"bool", "double", "float", "int", "option", "text"}));
    EXPECT_GT(ranged, 0);
    EXPECT_LT(ranged, static_cast<int>(settings.size()));
    EXPECT_TRUE(severalLines);
    // One name twice in a group: directly, and in a nested group sorting first.
    EXPECT_EQ(settings.count("Tracking.enabled"), 1u);
    EXPECT_EQ(settings.count("Tracking.Filter.enabled"), 1u);

    const auto reply = state.jsonReplies.find("getSimplifiedSettings");
    // ASSERT ends the test here, since the next line dereferences the iterator.
    ASSERT_NE(reply, state.jsonReplies.end());
    const pt::ptree parsed = parseJson(reply->second);
    std::set<std::size_t> lengths;
    std::set<std::string> paths;
    // A property tree holds JSON array elements as children with empty names, so only
    // element.second matters.
    for (const auto& element : parsed.get_child("result.settings")) {
        const pt::ptree& described = element.second.get_child("value");
        const std::string path = described.get<std::string>("path");
        EXPECT_FALSE(described.get<std::string>("display_name").empty());
        EXPECT_FALSE(described.get<std::string>("description").empty());
        // Each listed path must lead to a setting object of the full document; the path is printed
        // when it doesn't.
        EXPECT_EQ(settings.count(path), 1u) << path;
        paths.insert(path);
        // Names in a path are its dots plus one: "Tracking.enabled" has one dot and gives 2.
        lengths.insert(std::count(path.begin(), path.end(), '.') + 1u);
    }
    EXPECT_EQ(lengths, (std::set<std::size_t>{2, 3}));
    EXPECT_EQ(paths.count("Tracking.enabled"), 1u);
}

// The settings screen sends value texts where the document holds setting
// objects: each sets the object's "value" and keeps its other members, and
// the document still reads as JSON afterwards. Other nodes merge as before.
TEST(SimSettingsDocumentTest, ATextForASettingObjectSetsItsValue)
{
    SimServer server;
    server.update([](SimState& state) {
        korvanta::tavrix::sim::fillDemoState(state);
        // A plain text node with no "value" child, the counterpart to the setting objects.
        state.settings.put("Plain.leaf", "old");
    });
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));

    // The adjacent literals join into one JSON text covering four cases: a setting in a group, one
    // in a nested group, a plain leaf, and a group the test hasn't put in the document.
    const auto set =
        settingsCall(*stub, pb::SET_COMMAND,
                     R"({"Settings":{"Tracking":{"MaxObjects":"150","Filter":{"Gain":"0.5"}},)"
                     R"("Plain":{"leaf":"new"},"Added":{"x":"1"}}})");
    EXPECT_TRUE(set.result());

    const auto get = settingsCall(*stub, pb::GET_COMMAND, R"({"Settings":" "})");
    const pt::ptree read = parseJson(get.stream());
    const pt::ptree& maxObjects = read.get_child("Settings.Tracking.MaxObjects");
    EXPECT_EQ(maxObjects.get<std::string>("value"), "150");
    EXPECT_EQ(maxObjects.get<std::string>("type"), "int");
    EXPECT_EQ(maxObjects.get<std::string>("min"), "1");
    EXPECT_EQ(maxObjects.get<std::string>("max"), "1000");
    // The text must not land on the node itself: Boost's JSON writer refuses a node that has both
    // text and children.
    EXPECT_TRUE(maxObjects.data().empty());
    EXPECT_EQ(read.get<std::string>("Settings.Tracking.Filter.Gain.value"), "0.5");
    EXPECT_EQ(read.get<std::string>("Settings.Tracking.Filter.Gain.type"), "float");
    // The request didn't mention this setting, so it shows that a partial write leaves its
    // siblings in place.
    EXPECT_EQ(read.get<std::string>("Settings.Tracking.enabled.value"), "true");
    EXPECT_EQ(read.get<std::string>("Settings.Plain.leaf"), "new");
    EXPECT_EQ(read.get<std::string>("Settings.Added.x"), "1");
}

} // namespace
