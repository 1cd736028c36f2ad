// Blocking recording calls, the AddSettings exchange, pushes of the typed
// topics and calls without a connection.
#include "ClientFixture.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClientUI;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::testing::ClientFixture;
using korvanta::tavrix::testing::Outcomes;
using korvanta::test_support::waitUntil;
using namespace std::chrono_literals;

using RequestsTest = ClientFixture;

// Each check comes right after its call without a wait, so it holds only if the server has dealt
// with the request by the time the call returns.
TEST_F(RequestsTest, RecordingCallsBlockUntilTheServerAnswers)
{
    // Shared: the subscription outlives the test body, and the stop's message
    // may come in while the fixture tears the client down.
    const auto starts = std::make_shared<std::atomic<int>>(0);
    // Other play states add 0, so the stop later on does not disturb the count.
    client->subscribeToServerMessage([starts](const pb::ServerMessage& m) {
        *starts += m.play_msg().state() == pb::PlayMessage::RECORD_START ? 1 : 0;
    });
    // The server has to know the subscriber before recording starts, or the start's message could
    // go out with nobody listening.
    ASSERT_TRUE(server.waitForSubscribers(pb::SERVER_MESSAGE, 1, 60s));

    client->requestStartRecording();
    EXPECT_TRUE(server.snapshot().recording);
    EXPECT_TRUE(client->requestIsRecordingOn());
    // The pushed message travels apart from the call's own reply and may come in later, hence the
    // polling.
    EXPECT_TRUE(waitUntil([&] { return *starts == 1; }));
    client->requestStopRecording();
    EXPECT_FALSE(client->requestIsRecordingOn());

    // The cast gives 4294967295, the largest 32-bit unsigned value, so a sign or a narrower type
    // on the way there or back would show.
    client->requestSetRecordingParams("/data/rec", static_cast<unsigned int>(-1));
    std::string path;
    unsigned int compression = 0;
    client->requestRecordingParams(path, compression);
    EXPECT_EQ(path, "/data/rec");
    EXPECT_EQ(compression, 4294967295u);
}

// These calls report no status: a failed query reads as false or as untouched outputs, so a caller
// cannot tell "not recording" from "not answered".
TEST_F(RequestsTest, FailedRecordingCallsReportFalseAndLeaveOutputsAlone)
{
    struct Case
    {
        const char* what;
        SimFault fault;
    };
    SimFault unavailable;
    unavailable.code = grpc::StatusCode::UNAVAILABLE;
    SimFault hang;
    hang.hang = true;
    for (const Case& c : {Case{"unavailable", unavailable}, Case{"hang", hang}}) {
        SCOPED_TRACE(c.what);
        server.setFault("GetRecordingStatus", c.fault);
        server.setFault("GetRecordingParams", c.fault);
        // With recording on at the server, a false answer below can come only from the failed
        // call, not from the real state.
        server.update([](auto& state) { state.recording = true; });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(client->requestIsRecordingOn());
        std::string path = "kept";
        unsigned int compression = 7;
        client->requestRecordingParams(path, compression);
        EXPECT_EQ(path, "kept");
        EXPECT_EQ(compression, 7u);
        // Both end well within the two seconds the command thread is given.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms);
    }
}

class AddSettingsTest : public ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/korvanta_add_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        // The client goes down first, so files are not removed while it may still be reading them.
        ClientFixture::TearDown();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    std::string file(const std::string& name, const std::string& content)
    {
        const std::string path = folder_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the path is handed on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Both callbacks hold references to seen and result, so these must live until the outcome has
    // arrived; the tests wait on seen for that.
    void add(const std::string& calibration, const std::string& pelsan, Outcomes& seen,
             bool& result)
    {
        client->requestAddSettings(
            false, "", "", "", "", "two_lidars", {"north", "south"}, calibration, pelsan, "north",
            true, false,
            [&](bool ok) {
                // Set before seen.reply(), which ends the test's wait; the other way round the
                // test could read an old value.
                result = ok;
                seen.reply();
            },
            [&](const grpc::Status& s) { seen.error(s); });
    }

    std::string folder_;
};

TEST_F(AddSettingsTest, LocationThenFilesThenTheServersVerdict)
{
    // 204803 bytes is no multiple of 1024, so a transfer in such blocks would end on a partial
    // one.
    const std::string big(200 * 1024 + 3, 'c');
    Outcomes seen;
    bool result = false;
    add(file("calib.json", big), file("site.xml", "<site/>"), seen, result);
    ASSERT_TRUE(seen.waitFor(1));
    ASSERT_EQ(seen.replies(), 1);
    EXPECT_TRUE(result);
    const auto state = server.snapshot();
    const auto& multi = state.lastAddSettings.multi_sensor_loc();
    EXPECT_EQ(multi.settings_template_name(), "two_lidars");
    EXPECT_EQ(multi.world_lidar_name(), "north");
    ASSERT_EQ(multi.lidars_size(), 2);
    EXPECT_EQ(multi.lidars(1), "south");
    EXPECT_TRUE(multi.calibration_file_available());
    EXPECT_TRUE(multi.pelsan_settings_available());
    EXPECT_TRUE(multi.keep_location_settings());
    EXPECT_FALSE(multi.keep_camera_calibration());
    // Asserted because the indexing below needs two entries. The calibration file is expected
    // first, the site file second.
    ASSERT_EQ(state.uploads.size(), 2u);
    EXPECT_EQ(state.uploads[0].type, pb::CALIBRATION_FILE);
    EXPECT_EQ(state.uploads[0].name, "calib.json");
    EXPECT_EQ(state.uploads[0].data, big);
    EXPECT_EQ(state.uploads[1].data, "<site/>");

    // A false verdict still counts as a reply, not as an error. result is true from the first
    // round, so the false at the end must have been written by the second callback.
    SimFault failed;
    failed.resultFalse = true;
    server.setFault("AddSettings", failed);
    Outcomes second;
    add("", "", second, result);
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.replies(), 1);
    EXPECT_FALSE(result);
}

TEST_F(AddSettingsTest, AMissingFileFailsBeforeAnythingIsSent)
{
    Outcomes seen;
    bool result = false;
    add(folder_ + "/missing.json", "", seen, result);
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.errors(), 1);
    EXPECT_EQ(seen.lastStatus().error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    // Both lists being empty shows that the files are looked at before the location goes out, so
    // the server is not left with half of the exchange.
    EXPECT_TRUE(server.requests("AddSettings").empty());
    EXPECT_TRUE(server.requests("PutFile").empty());
}

TEST_F(RequestsTest, ZoneChangesArriveOnTheZoneTopic)
{
    std::mutex mutex;
    std::vector<int> actions;
    client->subscribeToZoneState([&](const pb::ZoneState& state) {
        // The vector is filled from the client's callback while the test polls it, so both sides
        // take the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& event : state.events()) {
            actions.push_back(event.zone_action());
        }
    });
    ASSERT_TRUE(server.waitForSubscribers(pb::ZONE_STATE, 1, 60s));
    auto* zone = new pb::QZone3D;
    zone->set_uuid("c0ffee00-1234-4abc-9def-0123456789ab");
    zone->set_zone_class(pb::INCLUSION);
    Outcomes seen;
    client->requestAddZone(
        zone, [&](bool) { seen.reply(); }, [&](const grpc::Status& s) { seen.error(s); });
    // Waiting for the add's reply before removing the zone fixes the order of the two events
    // compared at the end.
    ASSERT_TRUE(seen.waitFor(1));
    client->requestRemoveZone(
        pb::INCLUSION, "c0ffee00-1234-4abc-9def-0123456789ab", [&](bool) { seen.reply(); },
        [&](const grpc::Status& s) { seen.error(s); });
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(seen.replies(), 2);
    // Replies and topic messages come separately: two replies do not mean that both events are in.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return actions.size() == 2;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(actions,
              (std::vector<int>{pb::ZoneState::CREATED_ZONE, pb::ZoneState::DELETED_ZONE}));
}

TEST(RequestsWithoutConnectionTest, EndWithUnavailableOnAQueueThread)
{
    GrpcClientUI client;
    Outcomes seen;
    const auto caller = std::this_thread::get_id();
    std::thread::id callbackThread;
    client.requestAddZone(
        new pb::QZone3D, [&](bool) { seen.reply(); },
        [&](const grpc::Status& s) {
            // Stored before seen.error(), so the id is there once the wait below ends.
            callbackThread = std::this_thread::get_id();
            seen.error(s);
        });
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.lastStatus().error_code(), grpc::StatusCode::UNAVAILABLE);
    // A callback run from inside requestAddZone would carry the caller's own thread id.
    EXPECT_NE(callbackThread, caller);
    EXPECT_FALSE(client.requestIsRecordingOn());
    EXPECT_TRUE(client.requestSwitchToMonitorMode() == false);
}

} // namespace
