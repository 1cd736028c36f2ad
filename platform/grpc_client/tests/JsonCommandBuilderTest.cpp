// The JSON command builders: every command parses, carries its catalogue
// entry and reaches the simulated server's router under its id; texts of any
// content survive; numbers are exact.
#include "grpc_client/CommandInterfaceClientCounterLine.h"
#include "grpc_client/CommandInterfaceClientLidarCredentials.h"
#include "grpc_client/CommandInterfaceClientPtz.h"
#include "grpc_client/CommandInterfaceClientRules.h"
#include "grpc_client/CommandInterfaceClientSimplifiedSettings.h"
#include "grpc_client/JsonCommandCatalogue.h"
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <camera_ptz/JsonClientCameraConfig.h>

#include <boost/property_tree/json_parser.hpp>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

namespace {

namespace pb = korvanta::tavrix::protobuf;
namespace pt = boost::property_tree;
using namespace korvanta::json;
using korvanta::TimeConstraint;
using korvanta::tavrix::sim::SimServer;
using C = JsonCommandCatalogue;

// Throws a json_parser_error on malformed text, so callers wrap it in a no-throw check where the
// text itself is under test. A ptree keeps every scalar as a string: true, 25 and null read back
// the same whether or not they were quoted in the JSON, and an empty array looks like an empty
// object. Tests that depend on such differences search the raw text instead of the tree.
pt::ptree parse(const std::string& text)
{
    std::istringstream input(text);
    pt::ptree tree;
    pt::read_json(input, tree);
    return tree;
}

// Pairs a deferred builder call with the catalogue entry it must match. The build function runs
// inside the test loop, under that command's trace, so a failure or exception is reported against
// the right method. The method name serves the trace output; the expected id, group and default
// reply come from spec.
struct Built
{
    const char* method;
    JsonCommandSpec spec;
    std::function<std::stringstream()> build;
};

// The coordinates are exact binary fractions, so they have short decimal forms to compare with:
// Point1 comes back as "3" and "4.25" in the counter-line member test.
CommandInterfaceClientCounterLine::UserDirection direction()
{
    CommandInterfaceClientCounterLine::UserDirection d;
    d.Point0 = {1.5, -2.0};
    d.Point1 = {3.0, 4.25};
    d.segmentIndex = 2;
    d.direction = korvanta::filter::detection::BACKWARD;
    return d;
}

// The quotes in the name make each command built from this camera depend on escaping; written raw,
// they would end the JSON string after "Gate ".
JsonClientCameraConfig camera()
{
    JsonClientCameraConfig config;
    config.config.ip("10.0.0.5");
    config.config.name("Gate \"east\"");
    config.config.password("s3cret");
    return config;
}

// One call of every builder method, with its catalogue entry.
std::vector<Built> everyCommand()
{
    // These builders and the values below are locals, while the returned functions outlive this
    // call. The lambdas therefore capture by copy; capturing by reference would leave them
    // dangling once the function returns.
    const CommandInterfaceClientPtz ptz;
    const CommandInterfaceClientRules rules;
    const CommandInterfaceClientCounterLine lines;
    const CommandInterfaceClientLidarCredentials credentials;
    const CommandInterfaceClientSimplifiedSettings simplified;
    const CommandInterfaceClientCounterLine::Points points{{0, 0}, {1, 1}, {2, 0}};
    TimeConstraint window;
    window.enabled = true;
    window.insert(korvanta::TimeConstraintDay(1));
    return {
        {"addCamera", C::addCamera, [=] { return ptz.to_json_addCamera(camera()); }},
        {"editCamera", C::editCamera, [=] { return ptz.to_json_editCamera(camera()); }},
        {"removeCamera", C::removeCamera, [=] { return ptz.to_json_removeCamera("10.0.0.5"); }},
        {"getCameras", C::getCameras, [=] { return ptz.to_json_getCameras(); }},
        {"getCameraModels", C::getCameraModels, [=] { return ptz.to_json_getCameraModels(); }},
        {"PointCamera", C::pointCamera,
         [=] {
             // Names in the table may differ in case from the catalogue constants, as here; the
             // test compares ids through the constant's spec, never through the method name.
             return ptz.to_json_PointCamera({"10.0.0.5", 1.0, 2.0, 0.5, 3.0});
         }},
        {"absoluteMoveCamera", C::absoluteMoveCamera,
         [=] {
             return ptz.to_json_absoluteMoveCamera("10.0.0.5", {10.0, -5.0, 1.0});
         }},
        {"relativeMoveCamera", C::relativeMoveCamera,
         [=] {
             return ptz.to_json_relativeMoveCamera("10.0.0.5", {0.0, 0.0, 0.0});
         }},
        {"gotoCameraHomePos", C::gotoCameraHomePos,
         [=] { return ptz.to_json_gotoCameraHomePos("10.0.0.5"); }},
        {"setCameraHomePos", C::setCameraHomePos,
         [=] { return ptz.to_json_setCameraHomePos("10.0.0.5"); }},
        {"SetCameraFollowObject", C::setCameraFollowObject,
         [=] {
             return ptz.to_json_SetCameraFollowObject({"10.0.0.5", 42, true});
         }},
        {"getCameraFollowObject", C::getCameraFollowObject,
         [=] { return ptz.to_json_getCameraFollowObject("10.0.0.5"); }},
        {"getPTZControlEnabled", C::getPTZControlEnabled,
         [=] { return ptz.to_json_getPTZControlEnabled(); }},
        {"setPTZControlEnabled", C::setPTZControlEnabled,
         [=] { return ptz.to_json_setPTZControlEnabled(true); }},
        {"addCameraCalibration", C::addCameraCalibration,
         [=] {
             return ptz.to_json_addCameraCalibration("10.0.0.5", {1, 2, 3}, {0.1, 0.2, 0.3});
         }},
        {"addRule", C::addRule,
         [=] {
             // Gives entry URLs, no exit URLs and a time window, so one command covers a present
             // list, an absent list and the spliced constraint together.
             return rules.to_json_addRule("NetworkAction", 1, "r", "Zone", "z", 0, 1, 2,
                                          std::vector<std::string>{"http://a"}, boost::none,
                                          window);
         }},
        {"editRule", C::editRule,
         [=] {
             // Compared with addRule there is one more argument, the bool after the three
             // integers, which comes out as command.params.enabled.
             return rules.to_json_editRule("Recording", 1, "r", "Zone", "z", 0, 1, 2, false,
                                           boost::none, boost::none, window);
         }},
        {"removeRule", C::removeRule,
         [=] { return rules.to_json_removeRule("Recording", "r", "CounterLine", "z"); }},
        {"getRules", C::getRules, [=] { return rules.to_json_getRules(); }},
        {"GetObjectStitchingParams", C::getObjectStitchingParams,
         [=] { return rules.to_json_GetObjectStitchingParams(); }},
        {"EditObjectStitchingParams", C::editObjectStitchingParams,
         [=] { return rules.to_json_EditObjectStitchingParams(0.1f, 5, true, 3); }},
        {"GetCameraTiming", C::getCameraTiming, [=] { return rules.to_json_GetCameraTiming(); }},
        {"EditCameraTiming", C::editCameraTiming,
         [=] { return rules.to_json_EditCameraTiming(true, 10, 20); }},
        {"addCounterLine", C::addCounterLine,
         [=] { return lines.to_json_addCounterLine("L", points, direction()); }},
        {"editCounterLine", C::editCounterLine,
         [=] {
             // The second argument is optional and becomes new_name; with boost::none the member
             // is left out, as the counter-line member test checks.
             return lines.to_json_editCounterLine("L", std::string("M"), points, direction(), true);
         }},
        {"removeCounterLine", C::removeCounterLine,
         [=] { return lines.to_json_removeCounterLine("L"); }},
        {"getCounterLines", C::getCounterLines, [=] { return lines.to_json_getCounterLines(); }},
        {"getCounterLinesEnabled", C::getCounterLinesEnabled,
         [=] { return lines.to_json_getCounterLinesEnabled(); }},
        {"setCounterLinesEnabled", C::setCounterLinesEnabled,
         [=] { return lines.to_json_setCounterLinesEnabled(false); }},
        {"SetSensorCredentials", C::setSensorCredentials,
         [=] { return credentials.to_json_SetSensorCredentials("h", "u", "p"); }},
        {"RemoveSensorCredentials", C::removeSensorCredentials,
         [=] { return credentials.to_json_RemoveSensorCredentials("h"); }},
        {"GetSensorsSecured", C::getSensorsSecured,
         [=] { return credentials.to_json_GetSensorsSecured(); }},
        {"getSimplifiedSettings", C::getSimplifiedSettings,
         [=] { return simplified.to_json_getSimplifiedSettings(); }},
    };
}

// Sends one text synchronously and hands back the reply text. The outcome goes to status, which
// must not be null, and the text means something only if that status is OK. Callers that expect a
// failure ignore the return value and look at the status code.
std::string sendJson(pb::TavrixService::Stub& stub, const std::string& text, grpc::Status* status)
{
    // A gRPC client context serves a single call, so each send makes its own. The deadline turns a
    // server that never answers into a failed status after ten seconds instead of a hanging test.
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    pb::JsonMessage request;
    request.set_text(text);
    pb::JsonMessage reply;
    *status = stub.SendJsonText(&context, request, &reply);
    return reply.text();
}

// Runs the whole table against one server. Each command is built, parsed, sent and then compared
// with the newest entry of the server's log. The sends are synchronous and come from this thread
// alone, so the newest entry belongs to the command just sent.
TEST(JsonCommandBuilderTest, EveryCommandParsesAndIsRoutedUnderItsCatalogueEntry)
{
    SimServer server;
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));

    // Collects the distinct ids for the completeness checks after the loop.
    std::set<std::string> built;
    // Holds catalogue ids, not builder method names. For an id found here the reply merely has to
    // parse, since its content depends on what earlier commands in the table did to the server. An
    // id that is absent, and whose group is not the vault's, must get its default reply character
    // for character, so a new state-backed command has to be added here.
    const std::set<std::string> stateAnswered = {"getCounterLines",
                                                 "getCounterLinesEnabled",
                                                 "setCounterLinesEnabled",
                                                 "addCounterLine",
                                                 "editCounterLine",
                                                 "removeCounterLine",
                                                 "addRule",
                                                 "editRule",
                                                 "removeRule",
                                                 "getRules",
                                                 "getPTZControlEnabled",
                                                 "setPTZControlEnabled",
                                                 "GetCameraTiming",
                                                 "EditCameraTiming",
                                                 "GetObjectStitchingParams",
                                                 "EditObjectStitchingParams"};
    const auto commands = everyCommand();
    for (const auto& command : commands) {
        SCOPED_TRACE(command.method);
        const std::string text = command.build().str();
        pt::ptree tree;
        // Fatal on failure, because the reads that follow need a parsed tree. The offending text
        // is printed with the failure.
        ASSERT_NO_THROW(tree = parse(text)) << text;
        EXPECT_EQ(tree.get<std::string>("group"), command.spec.group);
        EXPECT_EQ(tree.get<std::string>("command.id"), command.spec.id);
        // Checks presence, not content: a command without arguments, such as getCameras, must
        // still carry a params member.
        EXPECT_TRUE(tree.get_child_optional("command.params")) << text;
        // The command has to be a single line. This also rules out a trailing newline, which
        // Boost's own write_json would add.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        built.insert(command.spec.id);

        grpc::Status status;
        const std::string reply = sendJson(*stub, text, &status);
        // Fatal, as neither the reply nor the log entry says anything useful about a call that
        // failed.
        ASSERT_TRUE(status.ok()) << status.error_message();
        // The simulated server answers counter-line, rule, PTZ control, timing and
        // stitching commands from its state and lidar credential commands from
        // its vault; every other command gets its catalogue's default reply.
        if (stateAnswered.count(command.spec.id) != 0 ||
            std::string(command.spec.group) == "LidarSecureVaultManager") {
            EXPECT_NO_THROW(parse(reply)) << reply;
        } else {
            EXPECT_EQ(reply, command.spec.defaultReply);
        }
        const auto routed = server.jsonCommands();
        // Must come before the reads of back(), which is undefined on an empty container.
        ASSERT_FALSE(routed.empty());
        EXPECT_EQ(routed.back().id, command.spec.id);
        EXPECT_EQ(routed.back().group, command.spec.group);
        // The router has to log the text unchanged, not a parsed and rewritten form of it.
        EXPECT_EQ(routed.back().text, text);
    }
    // Every catalogue entry has its builder method, and no two share an id.
    EXPECT_EQ(built.size(), C::all().size());
    // The set drops duplicates while the vector keeps them, so a shared id shows as a difference
    // in size: three commands with two distinct ids would give 2 against 3. Together with the
    // comparison before it, this ties the table one to one in number to the catalogue.
    EXPECT_EQ(built.size(), commands.size());
}

// Needs no server: it parses the catalogue's constants directly, so a malformed default reply
// fails here by throwing from parse.
TEST(JsonCommandBuilderTest, DefaultRepliesCarryWhatTheCallersRead)
{
    EXPECT_EQ(parse(C::addCounterLine.defaultReply).get<std::string>("reply"), "OK");
    EXPECT_EQ(parse(C::removeCamera.defaultReply).get<std::string>("reply"), "OK");
    const auto enabled = parse(C::getCounterLinesEnabled.defaultReply);
    EXPECT_EQ(enabled.get<std::string>("reply"), "OK");
    // Compared as text because the tree does not keep JSON types; a boolean true and a quoted
    // "true" would both pass.
    EXPECT_EQ(enabled.get<std::string>("counterLinesEnabled"), "true");
    // Loops over pointers to the catalogue entries and asks just for the presence of result, so an
    // empty list is a valid default.
    for (const auto* spec : {&C::getCounterLines, &C::getRules, &C::getCameras,
                             &C::getSimplifiedSettings, &C::getCameraModels}) {
        EXPECT_TRUE(parse(spec->defaultReply).get_child_optional("result")) << spec->id;
    }
    // The fallback "x" is what get returns when the member is missing, so a reply without result
    // fails the comparison instead of throwing.
    EXPECT_EQ(parse(C::getSensorsSecured.defaultReply).get<std::string>("result", "x"), "");
    // Fatal, since the next line dereferences the pointer. find returns null for an id the
    // catalogue does not have, and its callers have to check for that.
    ASSERT_NE(C::find("GetSensorsSecured"), nullptr);
    // Compares the characters; a plain equality on C strings would compare addresses.
    EXPECT_STREQ(C::find("GetSensorsSecured")->group, "LidarSecureVaultManager");
    EXPECT_EQ(C::find("no such command"), nullptr);
}

// Pins the member names, their order and their nesting. Each sensor is an object in the Lidar
// array, while a removal names its host directly under params.
TEST(JsonCommandBuilderTest, CredentialParamsAreWhatTheVaultReads)
{
    const CommandInterfaceClientLidarCredentials builder;
    const auto set = parse(builder
                               .to_json_SetSensorCredentials({{"10.0.0.1", "alice", "pw1"},
                                                              {"lidar-2", "bob", "pw2"},
                                                              {"10.0.0.3", "carol", "pw3"}})
                               .str());
    EXPECT_EQ(set.get<std::string>("group"), "LidarSecureVaultManager");
    const auto& lidars = set.get_child("command.params.Lidar");
    std::vector<std::vector<std::string>> entries;
    for (const auto& entry : lidars) {
        EXPECT_EQ(entry.first, ""); // array element
        // Gathers member names in document order, which a ptree preserves. Comparing the whole
        // list catches an extra, missing, renamed or reordered member, where separate lookups
        // would miss an extra one.
        std::vector<std::string> keys;
        for (const auto& member : entry.second) {
            keys.push_back(member.first);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"host", "user_name", "password"}));
        entries.push_back({entry.second.get<std::string>("host"),
                           entry.second.get<std::string>("user_name"),
                           entry.second.get<std::string>("password")});
    }
    // The sensors must also keep the order in which they were passed.
    EXPECT_EQ(entries, (std::vector<std::vector<std::string>>{{"10.0.0.1", "alice", "pw1"},
                                                              {"lidar-2", "bob", "pw2"},
                                                              {"10.0.0.3", "carol", "pw3"}}));

    // The three-string overload has to produce the same shape as the list form: an array with one
    // element, not a bare object.
    const auto single = parse(builder.to_json_SetSensorCredentials("h", "u", "p").str());
    EXPECT_EQ(single.get_child("command.params.Lidar").size(), 1u);
    const auto remove = parse(builder.to_json_RemoveSensorCredentials("10.0.0.9").str());
    EXPECT_EQ(remove.get<std::string>("command.params.host"), "10.0.0.9");
    const auto secured = parse(builder.to_json_GetSensorsSecured().str());
    // get_child throws if the path is missing, so this line demands a params member that exists
    // and has no children.
    EXPECT_TRUE(secured.get_child("command.params").empty());
}

// Feeds each text through a command with a single parameter and then through a rule, where it
// appears as a plain member and inside an array. Input and expectation differ just where the bytes
// are not valid UTF-8.
TEST(JsonCommandBuilderTest, AnyTextRoundTrips)
{
    struct Case
    {
        const char* name;
        std::string input;
        std::string expected; // what a reader gets back
    };
    // The NUL case passes its length, 3, because construction from a bare literal would stop at
    // the NUL and leave "a". The repair literals are split because a hex escape takes in every hex
    // digit after it: unsplit, the b after \xff would become part of the escape. Each invalid byte
    // turns into one U+FFFD, written EF BF BD: the stray FF and the cut-off C3 give one each, and
    // the three bytes ED A0 80 of an encoded surrogate give three.
    const std::vector<Case> cases{
        {"plain", "camera 1", "camera 1"},
        {"quotes", "say \"hi\"", "say \"hi\""},
        {"backslashes", "C:\\path\\", "C:\\path\\"},
        {"slash", "a/b", "a/b"},
        {"control characters", std::string("a\x01\x1f\n\t\r\b\f\x7fz", 11),
         std::string("a\x01\x1f\n\t\r\b\f\x7fz", 11)},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"non-ASCII", "Zürich – 東京 \xF0\x9F\x98\x80", "Zürich – 東京 \xF0\x9F\x98\x80"},
        {"broken UTF-8 is repaired",
         "a\xff"
         "b\xC3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"surrogate bytes are repaired", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"JSON in a text", "\"},\"x\":{\"", "\"},\"x\":{\""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // removeCamera has ip as its sole parameter, which makes the size check below meaningful.
        const std::string text = CommandInterfaceClientPtz().to_json_removeCamera(c.input).str();
        pt::ptree tree;
        ASSERT_NO_THROW(tree = parse(text)) << text;
        EXPECT_EQ(tree.get<std::string>("command.params.ip"), c.expected);
        // Shows that the text stayed inside its string. Unescaped, the "JSON in a text" case would
        // close params and open a member named x.
        EXPECT_EQ(tree.get_child("command.params").size(), 1u);
        // No raw control byte may stay in the text.
        for (char ch : text) {
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and wrongly count as less than 0x20.
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << text;
        }
        // The same in an array element and in an optional member.
        const std::string rule =
            CommandInterfaceClientRules()
                .to_json_addRule(c.input, 0, c.input, "Zone", "z", 0, 0, 0,
                                 std::vector<std::string>{c.input}, boost::none, boost::none)
                .str();
        ASSERT_NO_THROW(tree = parse(rule)) << rule;
        EXPECT_EQ(tree.get<std::string>("command.params.name"), c.expected);
        // front() needs at least one element; the builder was given exactly one URL, and its text
        // is the element's own data.
        EXPECT_EQ(tree.get_child("command.params.entry_urls").front().second.data(), c.expected);
    }
}

// Searches the raw text where the exact spelling counts, and parses the numbers back where the
// double value counts.
TEST(JsonCommandBuilderTest, NumbersAreWrittenExactly)
{
    // This is 2^64 - 1 = 18446744073709551615. A detour through double would round it to 2^64 and
    // change the last digits, so the test looks for the full digit string.
    const auto max = std::numeric_limits<std::uint64_t>::max();
    const std::string follow =
        CommandInterfaceClientPtz().to_json_SetCameraFollowObject({"c", max, true}).str();
    EXPECT_NE(follow.find("\"trackId\":18446744073709551615"), std::string::npos) << follow;

    // Converted to an unsigned 64-bit value, -1 wraps to 2^64 - 1, which is the number expected in
    // the text. The interval beside it is signed and stays -3.
    const int minusOne = -1; // as the server context passes an int buffer size
    const std::string timing =
        CommandInterfaceClientRules().to_json_EditCameraTiming(false, -3, minusOne).str();
    EXPECT_NE(timing.find("\"buffer_size\":18446744073709551615"), std::string::npos) << timing;
    EXPECT_NE(timing.find("\"interval\":-3"), std::string::npos) << timing;

    const std::string stitching =
        CommandInterfaceClientRules().to_json_EditObjectStitchingParams(0.1f, 7, false, 2).str();
    // 0.1f widened to double is about 0.10000000149, so the float has to be printed with float
    // precision. The comma in the search string proves that the number ends after 0.1.
    EXPECT_NE(stitching.find("\"distance\":0.1,"), std::string::npos) << stitching;

    // Neither 0.1 nor 1/3 has an exact binary form, so the text must carry enough digits, up to
    // 17, for the reader to get the identical double. That is why plain equality is used here and
    // no tolerance.
    const auto point = parse(
        CommandInterfaceClientPtz().to_json_PointCamera({"c", 0.1, -1e300, 2.5, 1.0 / 3}).str());
    EXPECT_EQ(point.get<double>("command.params.x"), 0.1);
    EXPECT_EQ(point.get<double>("command.params.y"), -1e300);
    EXPECT_EQ(point.get<double>("command.params.zoom"), 1.0 / 3);

    // Non-finite values must not break the text.
    const std::string moved =
        CommandInterfaceClientPtz()
            .to_json_relativeMoveCamera("c", {std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(), 1.0})
            .str();
    // JSON has no spelling for NaN or infinity, so both become null. The raw text is searched
    // because a ptree could not tell null from the string "null". The whole value 1.0 is written
    // as 1.
    EXPECT_NE(moved.find("\"pan\":null,\"tilt\":null,\"zoom\":1"), std::string::npos) << moved;
}

// Covers which members appear when optional arguments are given, empty or absent, and how points
// and directions are laid out.
TEST(JsonCommandBuilderTest, RuleAndCounterLineMembers)
{
    TimeConstraint window;
    window.enabled = true;
    window.insert(korvanta::TimeConstraintDay(0));
    window.intervalStart = 60;
    window.intervalEnd = 120;
    const CommandInterfaceClientRules rules;
    // An empty entry list and a filled exit list are both given here: a vector that is present but
    // empty still yields its member, whereas boost::none drops it, as the edit further down shows.
    const std::string add =
        rules
            .to_json_addRule("NetworkAction", 3, "n", "CounterLine", "L", 1, 2, 3,
                             std::vector<std::string>{},
                             std::vector<std::string>{"http://a", "http://b"}, window)
            .str();
    // The window is the constraint's own member text, spliced in unchanged.
    std::string member = window.to_json_string();
    // The search starts at the second character of the member text, so its first character is not
    // part of what has to match.
    EXPECT_NE(add.find(member.substr(1)), std::string::npos) << add;
    const auto tree = parse(add);
    // Would throw if entry_urls were missing, so it checks for a member that is present and empty.
    EXPECT_TRUE(tree.get_child("command.params.entry_urls").empty());
    EXPECT_EQ(tree.get_child("command.params.exit_urls").size(), 2u);
    EXPECT_EQ(tree.get<std::string>("command.params.timeConstraint.enabled"), "true");
    // The window's own enabled flag sits one level deeper, under timeConstraint; an added rule has
    // none directly under params.
    EXPECT_FALSE(tree.get_child_optional("command.params.enabled"));

    const auto edit = parse(rules
                                .to_json_editRule("Recording", 1, "n", "Zone", "z", 0, 0, 0, true,
                                                  boost::none, boost::none, boost::none)
                                .str());
    EXPECT_FALSE(edit.get_child_optional("command.params.entry_urls"));
    EXPECT_FALSE(edit.get_child_optional("command.params.timeConstraint"));
    EXPECT_EQ(edit.get<std::string>("command.params.enabled"), "true");

    const CommandInterfaceClientCounterLine lines;
    const auto line = parse(
        lines.to_json_editCounterLine("L", boost::none, {{0.5, 1}, {2, -3}}, direction(), false)
            .str());
    EXPECT_FALSE(line.get_child_optional("command.params.new_name"));
    // Each point is an array inside the points array. Flattening both levels in document order
    // turns {0.5, 1} and {2, -3} into four texts, which checks order and spelling at once: whole
    // numbers carry no ".0".
    std::vector<std::string> coordinates;
    for (const auto& point : line.get_child("command.params.points")) {
        for (const auto& value : point.second) {
            coordinates.push_back(value.second.data());
        }
    }
    EXPECT_EQ(coordinates, (std::vector<std::string>{"0.5", "1", "2", "-3"}));
    EXPECT_EQ(line.get<int>("command.params.user_direction.segment_index"), 2);
    // The direction travels as a number, and BACKWARD from direction() is 1.
    EXPECT_EQ(line.get<int>("command.params.user_direction.direction"), 1);
    std::vector<std::string> point1;
    for (const auto& value : line.get_child("command.params.user_direction.point1")) {
        point1.push_back(value.second.data());
    }
    EXPECT_EQ(point1, (std::vector<std::string>{"3", "4.25"}));
}

// The custom field accepts text in two forms. If it is already valid as the inside of a JSON
// string it goes in as it stands; otherwise it is escaped like any other text.
TEST(JsonCommandBuilderTest, CameraTextsAreEscapedAndPreEscapedCustomTextIsKept)
{
    struct Case
    {
        const char* name;
        std::string custom;
        std::string expected; // what a reader gets back
    };
    // In the first case the field holds a backslash before each quote, so escaping it again would
    // hand the reader those backslashes too. The other four cannot stand inside a JSON string: a
    // bare quote ends it, a final backslash swallows the closing quote, \q is no JSON escape and a
    // raw newline is forbidden. They are escaped, and the reader gets them back unchanged.
    const std::vector<Case> cases{
        {"escaped by the caller", "{\\\"fps\\\":25}", "{\"fps\":25}"},
        {"raw quote", "say \"x\"", "say \"x\""},
        {"lone backslash", "a\\", "a\\"},
        {"bad escape", "a\\q", "a\\q"},
        {"control byte", "a\nb", "a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonClientCameraConfig config = camera();
        // The trailing backslash is the awkward part: left unescaped, it would escape the string's
        // closing quote and break everything after it.
        config.config.user_name("ad\"min\\");
        config.config.custom(c.custom);
        config.config.type(ptz_camera::CameraType("odd\"type"));
        const std::string text = CommandInterfaceClientPtz().to_json_editCamera(config).str();
        pt::ptree tree;
        ASSERT_NO_THROW(tree = parse(text)) << text;
        EXPECT_EQ(tree.get<std::string>("command.params.PTZCamera.custom"), c.expected);
        EXPECT_EQ(tree.get<std::string>("command.params.PTZCamera.name"), "Gate \"east\"");
        EXPECT_EQ(tree.get<std::string>("command.params.PTZCamera.user_name"), "ad\"min\\");
        EXPECT_EQ(tree.get<std::string>("command.params.PTZCamera.type"), "odd\"type");
        EXPECT_EQ(tree.get<std::string>("command.params.PTZCamera.password"), "s3cret");
    }
}

// Works through reply overrides, faults and delays on a single server, so each step starts from
// the settings the previous ones left. The getCounterLines calls in between show that a setting
// for one id leaves the other alone.
TEST(JsonRouterTest, RepliesCanBeOverriddenPerId)
{
    using korvanta::tavrix::sim::SimFault;
    SimServer server;
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    const std::string rules = CommandInterfaceClientRules().to_json_getRules().str();
    const std::string lines = CommandInterfaceClientCounterLine().to_json_getCounterLines().str();
    grpc::Status status;

    server.setJsonReply("getRules", "{\"result\":[{\"name\":\"r\"}]}");
    EXPECT_EQ(sendJson(*stub, rules, &status), "{\"result\":[{\"name\":\"r\"}]}");
    EXPECT_EQ(sendJson(*stub, lines, &status), C::getCounterLines.defaultReply);
    // Setting a reply again replaces the earlier override for that id.
    server.setJsonReply("getRules", "");
    EXPECT_EQ(sendJson(*stub, rules, &status), "");
    EXPECT_TRUE(status.ok());

    SimFault failure;
    failure.code = grpc::StatusCode::UNAVAILABLE;
    failure.message = "vault closed";
    // The fault takes precedence over the reply override still set for this id: the call now fails
    // with the given code and message.
    server.setJsonFault("getRules", failure);
    sendJson(*stub, rules, &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(status.error_message(), "vault closed");
    EXPECT_EQ(sendJson(*stub, lines, &status), C::getCounterLines.defaultReply);
    EXPECT_TRUE(status.ok());

    SimFault delay;
    // The code is left at its default, so the call is slowed but still succeeds. 150 ms is far
    // below the ten-second deadline in sendJson.
    delay.delay = std::chrono::milliseconds(150);
    server.setJsonFault("getCounterLines", delay);
    const auto start = std::chrono::steady_clock::now();
    sendJson(*stub, lines, &status);
    EXPECT_TRUE(status.ok());
    // Checks a lower bound alone, so a slow machine cannot fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

    // Unknown ids get the general default; text that is no JSON is refused.
    EXPECT_EQ(sendJson(*stub, "{\"command\":{\"id\":\"other\"}}", &status), "{}");
    // Refused texts are not routed and do not enter the log. The seven entries expected at the end
    // are getRules three times, getCounterLines three times and the unknown id once.
    sendJson(*stub, "not json", &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    // Nesting this deep could exhaust the stack of a recursive parser that has no depth limit; the
    // server has to answer it with a status like any other bad text.
    sendJson(*stub, std::string(100000, '['), &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    // Every routed command is logged, failed ones included.
    EXPECT_EQ(server.jsonCommands().size(), 7u);
}

} // namespace
