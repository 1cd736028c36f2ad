// Which procedure each request uses and what it fills in, as the server
// receives it.
#include "ClientFixture.h"

#include <boost/property_tree/ptree.hpp>

#include <fstream>
#include <sstream>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClientUI;
using korvanta::tavrix::testing::ClientFixture;
using korvanta::tavrix::testing::Outcomes;
using namespace std::chrono_literals;

using MappingTest = ClientFixture;

// Sends each case on its own and compares what the server logged: one request under the expected
// procedure, whose text contains the fragment. A fragment need not cover the whole message, so
// fields it leaves out are not checked.
TEST_F(MappingTest, RequestsReachTheirProceduresWithTheirFields)
{
    struct Case
    {
        const char* method;
        std::string fragment; // of the request in protobuf text form
        std::function<void(GrpcClientUI&, Outcomes&)> issue;
    };
    auto error = [](Outcomes& o) { return [&o](const grpc::Status& s) { o.error(s); }; };
    // Ignores the result flag: here a reply counts whether it says true or false.
    auto done = [](Outcomes& o) { return [&o](bool) { o.reply(); }; };
    const std::string brec = "2026-12-01_morning.brec";
    const Case cases[] = {
        {"StartPlay", "mode: PLAYBACK brec_name: \"" + brec + "\"",
         [&](GrpcClientUI& c, Outcomes& o) {
             c.requestStartPlay(done(o), error(o), pb::PLAYBACK, brec);
         }},
        {"StopPlay", "",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestStopPlay(done(o), error(o)); }},
        {"Playback", "cmd: STEP timestamp { nanos: 100000000 }",
         [&](GrpcClientUI& c, Outcomes& o) {
             // 0 seconds and 100000000 nanoseconds make a step of 0.1 s. The zero seconds field
             // does not appear in the expected text.
             c.requestStepPlayback(0, 100000000, done(o), error(o));
         }},
        {"Playback", "cmd: SEEK timestamp { seconds: 12 nanos: 5 }",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestSeekPlayback(12, 5, done(o), error(o)); }},
        {"Playback", "cmd: SET_BREC brec_name: \"" + brec + "\"",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestSetBrec(brec, done(o), error(o)); }},
        {"Playback", "cmd: PAUSE",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestPausePlayback(done(o), error(o)); }},
        {"Playback", "cmd: REPLAY",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestReplayPlayback(done(o), error(o)); }},
        {"Playback", "",
         [&](GrpcClientUI& c, Outcomes& o) {
             // Listing recordings goes through the same procedure as the playback commands above.
             c.requestBrecList([&o](const std::vector<std::string>&) { o.reply(); }, error(o));
         }},
        {"ResetTrack", "",
         [&](GrpcClientUI& c, Outcomes& o) { c.requestResetTrack(done(o), error(o)); }},
        {"SetZonesEnabled", "zone_class: INCLUSION enable: true",
         [&](GrpcClientUI& c, Outcomes& o) {
             c.requestSetZonesEnabled(pb::INCLUSION, true, done(o), error(o));
         }},
        {"ChangeEventZoneViolationTrigger",
         "cmd: EDIT zone_uuid: \"u\" trigger_state: EXITED old_trigger_state: ENTERED",
         [&](GrpcClientUI& c, Outcomes& o) {
             // The numbers become enum values in the order of the fragment: 2 is the command EDIT,
             // the next 2 the new trigger EXITED, and 1 the old trigger ENTERED.
             c.requestChangeEventZoneViolationTrigger(2, "u", 2, 1, done(o), error(o));
         }},
        {"ChangeEventZoneViolationAction",
         "cmd: REMOVE zone_uuid: \"u\" trigger_state: OCCUPIED action: STOP_RECORD",
         [&](GrpcClientUI& c, Outcomes& o) {
             // Here 1 is the command REMOVE, 5 the trigger OCCUPIED and the second 1 the action
             // STOP_RECORD. The closing 0 has no counterpart in the fragment.
             c.requestChangeEventZoneViolationAction(1, "u", 5, 1, 0, done(o), error(o));
         }},
        {"GetSensorState", "sensor_ip_list: \"192.168.10.11\"",
         [&](GrpcClientUI& c, Outcomes& o) {
             c.requestSensorState(
                 {"192.168.10.11"}, [&o](const std::vector<pb::SensorState>&) { o.reply(); },
                 error(o));
         }},
        {"GetSettingsTemplateList", "",
         [&](GrpcClientUI& c, Outcomes& o) {
             c.requestSettingsList([&o](const std::vector<std::string>&) { o.reply(); }, error(o));
         }},
    };
    for (const Case& c : cases) {
        // Several cases share a procedure, so the name alone would not tell which one failed.
        SCOPED_TRACE(c.method + (" " + c.fragment));
        // Set anew for each case, since all of them run against the same server.
        server.update([&](auto& state) { state.recordings = {brec}; });
        // Without this the second Playback case would find two logged requests and fail the count
        // of 1 below.
        server.clearRequests();
        Outcomes seen;
        c.issue(*client, seen);
        ASSERT_TRUE(seen.waitFor(1));
        EXPECT_EQ(seen.replies(), 1);
        const auto received = server.requests(c.method);
        // Fatal, because element 0 is read next.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_NE(received[0].message.find(c.fragment), std::string::npos) << received[0].message;
    }
}

// Downloads a recording into a temporary folder and compares the file with what the server holds,
// byte for byte.
TEST_F(MappingTest, RecordingDownloadsAreBrecFiles)
{
    // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
    // place.
    char pattern[] = "/tmp/korvanta_brec_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    server.update([](auto& state) {
        // 5000 bytes in chunks of 1024 take five chunks, four full ones and a last one of 904
        // bytes, so the short final chunk is covered too.
        state.files[{pb::RECORDING_BREC_FILE, "night.brec"}] = std::string(5000, 'b');
        state.chunkSize = 1024;
    });
    std::promise<bool> completed;
    auto future = completed.get_future();
    // Atomic because progress may be reported on another thread than the one that reads it.
    std::atomic<float> last{0.0f};
    // Three of the four callbacks set the same promise, which works only if a single one of them
    // runs: a second set_value would throw.
    client->requestDownloadBrec(
        "night.brec", folder, [&](std::uint64_t, float fraction) { last = fraction; },
        [&](bool ok) { completed.set_value(ok); },
        [&](const grpc::Status&) { completed.set_value(false); },
        [&](bool, const std::string&) { completed.set_value(false); });
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(future.get());
    // The last progress report must be exactly 1 and must have come before completion was
    // signalled.
    EXPECT_EQ(last.load(), 1.0f);
    std::ifstream input(folder + "/night.brec", std::ios::binary);
    std::stringstream content;
    content << input.rdbuf();
    EXPECT_EQ(content.str(), std::string(5000, 'b'));
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
