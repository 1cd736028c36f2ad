// The "view" scenario as a client reads it over the wire: the sensors at the
// site's places once the "world" transforms are inverted, their health, the
// zone and the camera list with its sector field of view. And the default
// ("demo") site's lidars, each at its own place.
#include "sim_server/SimScenario.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimServer.h"
#include "sim_server/SimViewSite.h"

#include "tavrix_service.grpc.pb.h"

#include <boost/property_tree/json_parser.hpp>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

namespace pb = korvanta::tavrix::protobuf;
namespace sim = korvanta::tavrix::sim;
namespace view_site = korvanta::tavrix::sim::view_site;
using namespace std::chrono_literals;

// Holds a server filled with the view site and a plain gRPC stub, so these tests check the
// protobuf replies themselves, without the client's command builders.
class SimScenarioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Filled before the start, so that no call can find the server without its site.
        server.update([](sim::SimState& state) { sim::fillViewState(state); });
        server.start();
        stub = pb::TavrixService::NewStub(
            grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    }

    // A gRPC client context serves one call only, so each call asks for a new one. The deadline
    // makes a server that does not answer fail the test after five seconds instead of hanging it.
    // In a blocking call the temporary pointer lives until the full expression ends, which is long
    // enough.
    std::unique_ptr<grpc::ClientContext> context()
    {
        auto made = std::make_unique<grpc::ClientContext>();
        made->set_deadline(std::chrono::system_clock::now() + 5s);
        return made;
    }

    // Declared before the stub, so it is destroyed after it: the client side goes away while the
    // server still exists.
    sim::SimServer server;
    std::unique_ptr<pb::TavrixService::Stub> stub;
};

TEST(SimScenarioNames, OnlyTheKnownNamesAreTaken)
{
    EXPECT_EQ(sim::scenarioNamed("demo"), sim::SimScenario::Demo);
    EXPECT_EQ(sim::scenarioNamed("view"), sim::SimScenario::View);
    EXPECT_EQ(sim::scenarioNamed("ptz"), sim::SimScenario::Ptz);
    // The match is exact: neither an empty name, other capitals, a trailing space nor an added
    // character is accepted.
    for (const char* name : {"", "View", "view ", "demo2", "PTZ"}) {
        EXPECT_FALSE(sim::scenarioNamed(name).has_value()) << name;
    }
}

TEST_F(SimScenarioTest, SensorsStandAtTheSitesPlaces)
{
    pb::GetSettingsRequest request;
    request.set_section(pb::SENSOR_LOCATION);
    pb::SettingsSectionResponse response;
    ASSERT_TRUE(stub->GetSettings(context().get(), request, &response).ok());
    const auto& sensors = response.sensor_location().sensor();
    // Checked with an assertion because the loop uses one index for both the reply and the site's
    // table, which also means both must keep the same order.
    ASSERT_EQ(sensors.size(), 3);
    for (int i = 0; i < sensors.size(); ++i) {
        const auto& sensor = sensors[i];
        const view_site::Sensor& expected = view_site::SENSORS[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(sensor.name(), expected.name);
        EXPECT_EQ(sensor.host(), expected.host);
        EXPECT_EQ(sensor.sensor_type(), expected.ptzCamera ? "PTZCamera" : "Lidar");
        // An unset message reads as zeros in protobuf, so without this check a missing rotation
        // could pass for a yaw of 0.
        ASSERT_TRUE(sensor.transform().has_euler_ypr());
        EXPECT_EQ(sensor.transform().euler_ypr().units(), "radians");
        const float yaw = sensor.transform().euler_ypr().yaw();
        float x = sensor.position().x();
        float y = sensor.position().y();
        float z = sensor.position().z();
        // Sensors are stored in two ways: from the world to the sensor, which has to be inverted
        // to get its place, or directly as its place. The table says which one applies.
        EXPECT_EQ(sensor.transform().from_name() == "world", expected.fromWorld);
        if (expected.fromWorld) {
            // Where the sensor stands: the position of the inverse transform.
            const float c = std::cos(yaw);
            const float s = std::sin(yaw);
            // The inverse position is the stored one turned back by yaw and negated. For example,
            // yaw 90 degrees with x = 2 and y = 0 gives c = 0 and s = 1, so wx = 0 and wy = 2.
            const float wx = -(c * x + s * y);
            const float wy = -(-s * x + c * y);
            // Both results are worked out before x is overwritten, since wy still needs the old x.
            x = wx;
            y = wy;
            // The rotation considered here is about the vertical axis only, so the height merely
            // changes sign.
            z = -z;
            EXPECT_NEAR(-yaw, expected.yaw, 1e-5);
        } else {
            EXPECT_NEAR(yaw, expected.yaw, 1e-5);
        }
        EXPECT_NEAR(x, expected.x, 1e-4);
        EXPECT_NEAR(y, expected.y, 1e-4);
        EXPECT_NEAR(z, expected.z, 1e-4);
    }
}

TEST_F(SimScenarioTest, StatesTellOneLidarBlockedAndTheCameraOnline)
{
    pb::SensorStateList states;
    ASSERT_TRUE(stub->GetSensorState(context().get(), pb::GetSensorStateRequest(), &states).ok());
    ASSERT_EQ(states.sensor_state_list_size(), 3);
    const auto& west = states.sensor_state_list(0);
    const auto& east = states.sensor_state_list(1);
    const auto& camera = states.sensor_state_list(2);
    EXPECT_EQ(west.sensor_ip(), view_site::SENSORS[0].host);
    // This lidar has an error code and yet counts as connected in the loop below: health and
    // connection are reported separately.
    EXPECT_EQ(west.sensor_health().error_code(), 0x40);
    EXPECT_EQ(east.sensor_ip(), view_site::SENSORS[1].host);
    // The code of a missing health message would read as 0 as well, so its presence is checked
    // first. The camera's ONVIF state below is treated the same way.
    ASSERT_TRUE(east.has_sensor_health());
    EXPECT_EQ(east.sensor_health().error_code(), 0);
    EXPECT_EQ(camera.sensor_ip(), view_site::SENSORS[2].host);
    ASSERT_TRUE(camera.has_onvif_ptz());
    EXPECT_EQ(camera.onvif_ptz().state(), 0);
    for (const auto& state : states.sensor_state_list()) {
        EXPECT_EQ(state.connection(), pb::SensorState::CONNECTED);
    }
}

TEST_F(SimScenarioTest, OneInclusionZoneAndNoOther)
{
    // Asks for one class per request, so a zone that turned up under the wrong class would be
    // noticed.
    for (const pb::QZoneClass zoneClass : {pb::EVENT, pb::EXCLUSION, pb::INCLUSION}) {
        pb::ZonesRequest request;
        request.set_zone_class(zoneClass);
        pb::QZone3DArray zones;
        ASSERT_TRUE(stub->GetZones(context().get(), request, &zones).ok());
        if (zoneClass != pb::INCLUSION) {
            EXPECT_EQ(zones.zone_3d_size(), 0);
            continue;
        }
        ASSERT_EQ(zones.zone_3d_size(), 1);
        const auto& zone = zones.zone_3d(0);
        EXPECT_EQ(zone.uuid(), view_site::ZONE_UUID);
        EXPECT_EQ(zone.zone().name(), view_site::ZONE_NAME);
        const auto& vertices = zone.polygon_3d().vertices().vertices();
        ASSERT_EQ(vertices.size(), 4);
        // Corners are compared by index, so their order counts and not only their positions.
        // Heights are not compared.
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(vertices[i].x(), view_site::ZONE_CORNERS[i][0]);
            EXPECT_FLOAT_EQ(vertices[i].y(), view_site::ZONE_CORNERS[i][1]);
        }
    }
}

TEST_F(SimScenarioTest, CameraListCarriesTheSectorFieldOfView)
{
    pb::JsonMessage request;
    // Written out by hand, so the test fixes the exact command text without relying on the
    // client's builder.
    request.set_text(R"({"group":"PTZCamera","command":{"id":"getCameras","params":{}}})");
    pb::JsonMessage reply;
    ASSERT_TRUE(stub->SendJsonText(context().get(), request, &reply).ok());
    std::istringstream text(reply.text());
    boost::property_tree::ptree tree;
    // A reply that is no valid JSON fails here with its full text shown.
    ASSERT_NO_THROW(boost::property_tree::read_json(text, tree)) << reply.text();
    EXPECT_EQ(tree.get<std::string>("reply"), "OK");
    const auto& cameras = tree.get_child("result");
    ASSERT_EQ(cameras.size(), 1u);
    const auto& camera = cameras.begin()->second.get_child("PTZCamera");
    const view_site::Sensor& expected = view_site::SENSORS[2];
    EXPECT_EQ(camera.get<std::string>("ip"), expected.host);
    EXPECT_EQ(camera.get<std::string>("name"), expected.name);
    EXPECT_EQ(camera.get<std::string>("FieldOfView.shape"), "sector");
    // Two angles in radians and then the radius. The angles, pi/3 and 2 pi/3, are 60 and 120
    // degrees.
    std::vector<double> sector;
    for (const auto& value : camera.get_child("FieldOfView.Sector")) {
        sector.push_back(value.second.get_value<double>());
    }
    ASSERT_EQ(sector.size(), 3u);
    EXPECT_NEAR(sector[0], M_PI / 3, 1e-6);
    EXPECT_NEAR(sector[1], 2 * M_PI / 3, 1e-6);
    EXPECT_NEAR(sector[2], view_site::FOV_RADIUS, 1e-6);
    std::vector<double> position;
    for (const auto& value : camera.get_child("pose.position")) {
        position.push_back(value.second.get_value<double>());
    }
    EXPECT_EQ(position, (std::vector<double>{expected.x, expected.y, expected.z}));
    // Its address is no loopback one: nothing may build a video URL for it.
    EXPECT_FALSE(camera.get_child_optional("video_url"));
    EXPECT_FALSE(camera.get_child_optional("camera_model"));
    request.set_text(R"({"group":"PTZCamera","command":{"id":"getCameraModels","params":{}}})");
    ASSERT_TRUE(stub->SendJsonText(context().get(), request, &reply).ok());
    std::istringstream models(reply.text());
    // Reading into the same tree replaces its content, so camera and cameras, which refer into it,
    // must not be used from here on.
    ASSERT_NO_THROW(boost::property_tree::read_json(models, tree)) << reply.text();
    EXPECT_TRUE(tree.get_child("result").empty()) << reply.text();
}

// Stored from "world" to the lidar, as the server keeps sensors located by
// the world frame: inverted, every lidar of the row stands at its own place,
// facing its neighbour, and its state names it.
TEST(SimDemoSite, LidarsStandInARowOnceInverted)
{
    namespace demo = sim::demo_site;
    // One lidar has no neighbour, two is the default site, and four also covers lidars with others
    // on both sides.
    for (const int count : {1, 2, 4}) {
        SCOPED_TRACE(count);
        sim::SimState state;
        sim::fillDemoState(state, count);
        const auto& sensors = state.sensorLocation.sensor();
        ASSERT_EQ(sensors.size(), count);
        ASSERT_EQ(state.sensorStates.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const auto& sensor = sensors[i];
            EXPECT_EQ(sensor.name(), demo::lidarName(i));
            EXPECT_EQ(sensor.host(), demo::lidarHost(i));
            EXPECT_EQ(sensor.sensor_type(), "Lidar");
            // Locations and states are two separate lists, and this ties them together: the same
            // index has to mean the same lidar in both.
            EXPECT_EQ(state.sensorStates[std::size_t(i)].sensor_name(), demo::lidarName(i));
            EXPECT_EQ(sensor.transform().from_name(), "world");
            ASSERT_TRUE(sensor.transform().has_euler_ypr());
            EXPECT_EQ(sensor.transform().euler_ypr().units(), "radians");
            const float yaw = sensor.transform().euler_ypr().yaw();
            const float c = std::cos(yaw);
            const float s = std::sin(yaw);
            const float x = sensor.position().x();
            const float y = sensor.position().y();
            const demo::Lidar expected = demo::lidar(i, count);
            // The same inversion as for the view site. With two lidars, the one at -5 has yaw 0,
            // so c = 1 and the stored x is 5. The one at 5 has stored yaw -pi, so c = -1 and the
            // stored x is again 5. Only the yaw tells their places apart.
            EXPECT_NEAR(-(c * x + s * y), expected.x, 1e-4);
            EXPECT_NEAR(-(-s * x + c * y), expected.y, 1e-4);
            EXPECT_NEAR(-sensor.position().z(), demo::LIDAR_HEIGHT, 1e-4);
            EXPECT_NEAR(-yaw, expected.yaw, 1e-5);
        }
    }
    // The default two at x = -5 and +5, facing each other.
    EXPECT_FLOAT_EQ(demo::lidar(0, 2).x, -5.0f);
    // The loop compares the state with what demo::lidar returns, so these fixed numbers are what
    // pins the helper itself.
    EXPECT_FLOAT_EQ(demo::lidar(1, 2).x, 5.0f);
    EXPECT_FLOAT_EQ(demo::lidar(0, 2).yaw, 0.0f);
    EXPECT_FLOAT_EQ(demo::lidar(1, 2).yaw, demo::PI);
}

} // namespace

// Every recording the demo site lists downloads whole under its listed name,
// as the client's download asks for it.
TEST(SimDemoSite, ListedRecordingsDownload)
{
    sim::SimServer server;
    server.update([](sim::SimState& state) { sim::fillDemoState(state); });
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    // Makes a new context for each call, as a context cannot be used twice. The stream in the loop
    // keeps its context in a variable, because it must live until Finish.
    const auto deadline = [] {
        auto made = std::make_unique<grpc::ClientContext>();
        made->set_deadline(std::chrono::system_clock::now() + 5s);
        return made;
    };

    pb::PlaybackRequest listRequest;
    listRequest.set_cmd(pb::GET_BREC_LIST);
    pb::PlaybackResponse list;
    ASSERT_TRUE(stub->Playback(deadline().get(), listRequest, &list).ok());
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(list.brec_list().empty());
    for (const std::string& name : list.brec_list()) {
        const auto context = deadline();
        auto stream = stub->GetFile(context.get());
        pb::FileChunk request;
        request.mutable_file_info()->set_file_type(pb::RECORDING_BREC_FILE);
        request.mutable_file_info()->set_file_name(name);
        ASSERT_TRUE(stream->Write(request));
        // Tells the server that no further request follows; reading continues on the same stream.
        stream->WritesDone();
        pb::FileChunk message;
        ASSERT_TRUE(stream->Read(&message)) << name;
        ASSERT_TRUE(message.has_file_info()) << name;
        // Size and chunk count are copied out now because the reads below reuse the same message
        // and overwrite it.
        const std::uint64_t size = message.file_info().file_size();
        const std::uint32_t chunks = message.file_info().chunk_count();
        std::uint64_t received = 0;
        std::uint32_t count = 0;
        while (stream->Read(&message)) {
            // Chunks must be numbered from 0 without gaps, so the running count doubles as the
            // next expected index.
            ASSERT_EQ(message.raw_data().chunk_index(), count) << name;
            received += message.raw_data().data().size();
            ++count;
        }
        // Called once Read has returned false, which alone does not tell a complete file from a
        // broken stream; the status does.
        const grpc::Status status = stream->Finish();
        EXPECT_TRUE(status.ok()) << name << ": " << status.error_message();
        EXPECT_GT(size, 0u) << name;
        // More than one chunk is required, as the index check would prove little on a file that
        // fits in a single one.
        EXPECT_GT(chunks, 1u) << name;
        EXPECT_EQ(count, chunks) << name;
        EXPECT_EQ(received, size) << name;
    }
}

// The demo site publishes the six streams the client's publishing screen
// lists, in its order and with values other than the screen's defaults, so
// that an operator sees the server's values arrive; what the client writes
// reads back the same.
TEST(SimDemoSite, PublishersDifferFromTheScreenDefaultsAndReadBackAsWritten)
{
    struct Default
    {
        const char* name;
        int port;
    };
    // Written out by hand and matched by position, so both the order and the ports have to follow
    // the client's screen if that changes. Two of the streams share port 17172.
    const Default screenDefaults[] = {
        {"TAVRIX1_OBJECT_LIST", 17171}, {"MORLIN_OBJECT_LIST", 17161},
        {"TAVRIX1_STATE", 17178},       {"SENSOR_HEALTH_STATE", 17168},
        {"TAVRIX1_ZONE_LIST", 17172},   {"MORLIN_COUNTER_LINE_OBJECT_LIST", 17172}};
    sim::SimServer server;
    server.update([](sim::SimState& state) { sim::fillDemoState(state); });
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    // Called before and after the write, each time with a new context. It returns a copy of the
    // publishers, since the reply ends with the call.
    const auto read = [&stub] {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 5s);
        pb::GetSettingsRequest request;
        request.set_section(pb::PUBLISHER);
        pb::SettingsSectionResponse reply;
        EXPECT_TRUE(stub->GetSettings(&context, request, &reply).ok());
        return reply.publishers();
    };

    // Kept as a changeable copy: the test edits it, sends it back and uses it as the expected
    // answer.
    auto publishers = read();
    ASSERT_EQ(publishers.publisher_size(), 6);
    EXPECT_NE(publishers.frequency(), 0.0f);
    for (int i = 0; i < 6; ++i) {
        const auto& publisher = publishers.publisher(i);
        SCOPED_TRACE(publisher.name());
        EXPECT_EQ(publisher.name(), screenDefaults[i].name);
        EXPECT_NE(publisher.port(), screenDefaults[i].port);
        EXPECT_NE(publisher.format(), pb::JSON);
        // One of the two switches is enough, so a publisher may leave the other off.
        EXPECT_TRUE(publisher.add_data_size() || publisher.network_byte_order());
    }

    // Changes one publisher out of the middle and the shared frequency. The rest goes back as it
    // was read and must survive the write too.
    publishers.mutable_publisher(2)->set_port(18000);
    publishers.mutable_publisher(2)->set_format(pb::JSON);
    publishers.set_frequency(2.5f);
    {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 5s);
        // Writing uses the same message type that reading returns, with the section saying which
        // part is meant.
        pb::SettingsSectionResponse request;
        request.set_section(pb::PUBLISHER);
        *request.mutable_publishers() = publishers;
        pb::RequestResult result;
        ASSERT_TRUE(stub->SetSettings(&context, request, &result).ok());
        EXPECT_TRUE(result.result());
    }
    // Comparing the serialized bytes covers the untouched publishers and fields as well as the
    // three values changed above.
    EXPECT_EQ(read().SerializeAsString(), publishers.SerializeAsString());
}

namespace {

// Reads four bytes with the lowest first, as zip stores its numbers, starting from the highest
// one. The bytes 50 4b 03 04 give 0x04034b50. An offset past the end throws from at() instead of
// reading beyond the text.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the cast a byte of 0x80 or above could be negative as a char, and its sign bits
        // would spoil the upper part of the value.
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + std::size_t(i)));
    }
    return value;
}

// The two-byte counterpart, again lowest byte first: 15 00 in hexadecimal gives 21.
std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

} // namespace

// The zone violation log downloads under the name the client asks for, as a
// zip archive that an unzip tool reads: one stored CSV file whose checksum
// and sizes match, and a central directory where the end record says.
TEST(SimDemoSite, ZoneViolationLogDownloadsAsAZip)
{
    sim::SimServer server;
    server.update([](sim::SimState& state) { sim::fillDemoState(state); });
    server.start();
    auto stub = pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    auto stream = stub->GetFile(&context);
    pb::FileChunk request;
    request.mutable_file_info()->set_file_type(pb::ZONE_VIOLATION_LOG);
    request.mutable_file_info()->set_file_name("zoneViolationLogs");
    ASSERT_TRUE(stream->Write(request));
    stream->WritesDone();
    pb::FileChunk message;
    ASSERT_TRUE(stream->Read(&message));
    ASSERT_TRUE(message.has_file_info());
    // Copied before the loop, which overwrites the message with each chunk.
    const std::uint64_t announced = message.file_info().file_size();
    std::string archive;
    while (stream->Read(&message)) {
        archive += message.raw_data().data();
    }
    const grpc::Status status = stream->Finish();
    ASSERT_TRUE(status.ok()) << status.error_message();
    ASSERT_EQ(archive.size(), announced);

    const std::string name = "zoneViolationLogs.csv";
    // A local header takes 30 bytes before the name and the end record takes 22, so anything that
    // fits this check is long enough for the fixed offsets used below.
    ASSERT_GT(archive.size(), 30 + name.size() + 22);
    EXPECT_EQ(le32(archive, 0), 0x04034b50u);
    EXPECT_EQ(le16(archive, 8), 0) << "stored";
    // The compressed size stands at offset 18 and the full size at 22. For a stored file, which is
    // not compressed, they must be equal.
    const std::uint32_t size = le32(archive, 18);
    EXPECT_EQ(le32(archive, 22), size);
    ASSERT_EQ(le16(archive, 26), name.size());
    EXPECT_EQ(archive.substr(30, name.size()), name);
    // The data begins after the name and an optional extra field whose length stands at offset 28.
    // With no extra field and the 21 characters of this name, that is 30 + 21 = 51.
    const std::size_t dataAt = 30 + name.size() + le16(archive, 28);
    const std::string content = archive.substr(dataAt, size);
    // The checksum is computed again over the extracted bytes, so a wrong offset or size would
    // show up here too.
    EXPECT_EQ(le32(archive, 14),
              crc32(0L, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    // A search from the back limited to position 0 is a test for a prefix: the column titles must
    // come first.
    EXPECT_EQ(content.rfind("time,zone_uuid,zone_name,trigger,track_id\n", 0), 0u);
    EXPECT_NE(content.find(",Gate,ENTER,"), std::string::npos);

    // The end record is 22 bytes long when the archive has no comment, so it is found by counting
    // back from the end.
    const std::size_t end = archive.size() - 22;
    ASSERT_EQ(le32(archive, end), 0x06054b50u);
    EXPECT_EQ(le16(archive, end + 10), 1) << "one entry";
    const std::uint32_t directoryAt = le32(archive, end + 16);
    // The directory must reach exactly from its stated offset to the end record, with no gap and
    // no overlap.
    EXPECT_EQ(le32(archive, end + 12), end - directoryAt);
    EXPECT_EQ(le32(archive, directoryAt), 0x02014b50u);
    // The only file's header opens the archive, so its offset in the directory entry is 0.
    EXPECT_EQ(le32(archive, directoryAt + 42), 0u) << "the local header's offset";
}
