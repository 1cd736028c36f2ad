// What crosses the wire in both directions: zones, settings trees,
// publishers and sensor locations, and the inputs the wire cannot carry.
#include "ClientFixture.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cmath>
#include <future>

namespace {

namespace pb = korvanta::tavrix::protobuf;
namespace pt = boost::property_tree;
using korvanta::tavrix::grpc_client::GrpcClientUI;
using korvanta::tavrix::grpc_client::ZonesMap;
using korvanta::tavrix::testing::ClientFixture;
using namespace std::chrono_literals;

// Records a test failure when the result takes longer than 5 seconds. get() uses the future up, so
// each one can be awaited once.
template <class T>
T await(std::future<T>& future)
{
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
}

// Only uuid and name vary; the rest is fixed so that the test can compare with literals: heights
// 0.5 to 2.0, disabled, one sensor and the triangle (0,0), (2,0), (2,1).
pb::QZone3D zone(const std::string& uuid, const std::string& name)
{
    pb::QZone3D z;
    z.set_uuid(uuid);
    z.mutable_zone()->set_name(name);
    // 0.5 and 2.0 are exact in binary, so the comparison for equality holds in float as well as in
    // double.
    z.set_z_min(0.5);
    z.set_z_max(2.0);
    z.set_zone_class(pb::EXCLUSION);
    z.set_enabled(false);
    z.add_specific_sensors("lidar_a");
    for (auto xy : {std::make_pair(0.f, 0.f), std::make_pair(2.f, 0.f), std::make_pair(2.f, 1.f)}) {
        auto* v = z.mutable_polygon_3d()->mutable_vertices()->add_vertices();
        v->set_x(xy.first);
        v->set_y(xy.second);
    }
    return z;
}

using ConversionTest = ClientFixture;

// Three zones go in and one comes out. The third uuid has the same digits as the first, only
// without dashes, 32 characters instead of 36. Were it accepted, both would share one map key and
// the size would still be 1; the final check of the name "Tree" is what would reveal it.
TEST_F(ConversionTest, ZonesBecomeZoneModelZonesAndBadUuidsAreSkipped)
{
    const std::string good = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";
    server.update([&](auto& state) {
        state.zones[pb::EXCLUSION] = {zone(good, "Tree"), zone("not-a-uuid", "Bad"),
                                      zone("7a8b9c0d1e2f4a3b8c4d5e6f7a8b9c0d", "NoDashes")};
    });
    std::promise<ZonesMap> delivered;
    auto future = delivered.get_future();
    // An error delivers an empty map, so a failed request shows up at the size check instead of
    // leaving the future unset.
    client->requestZones(
        pb::EXCLUSION, [&](ZonesMap zones) { delivered.set_value(std::move(zones)); },
        [&](const grpc::Status&) { delivered.set_value({}); });
    const ZonesMap zones = await(future);
    ASSERT_EQ(zones.size(), 1u);
    const auto& converted = *zones.begin()->second;
    EXPECT_EQ(boost::uuids::to_string(converted.getId()), good);
    EXPECT_FALSE(converted.enabled());
    EXPECT_EQ(converted.getSpecificSensors(), std::set<std::string>{"lidar_a"});
    EXPECT_DOUBLE_EQ(converted.getZMin(), 0.5);
    EXPECT_DOUBLE_EQ(converted.getZMax(), 2.0);
    // Vertices are reached through the concrete Polygon type; the cast gives null if the footprint
    // is anything else.
    auto polygon = std::dynamic_pointer_cast<const korvanta::filter::detection::Polygon>(
        converted.getZone2d());
    ASSERT_TRUE(polygon);
    std::vector<korvanta::filter::detection::Point> vertices;
    polygon->getPolygon(vertices);
    // Fatal on purpose, because index 1 is read next. More points than the three sent are
    // accepted.
    ASSERT_GE(vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(vertices[1].x(), 2.0);
    EXPECT_EQ(converted.getName(), "Tree");
}

// Writes two values, then reads them back, once per format. Promises are created inside the loop
// because each can be set only once.
TEST_F(ConversionTest, SettingsTreesTravelBothWaysInBothFormats)
{
    for (auto format : {pb::JSON_FORMAT, pb::XML_FORMAT}) {
        SCOPED_TRACE(format);
        pt::ptree change;
        change.put("Settings.Tracking.MaxObjects", "150");
        // Quotes, slash and angle brackets are characters the JSON or XML writer has to escape, so
        // the name comes back intact only if escaping and unescaping match.
        change.put("Settings.Server.Name", "Site \"A\" / <north>");
        std::promise<bool> set;
        auto setFuture = set.get_future();
        client->requestSetSettings(
            change, format, [&](bool ok) { set.set_value(ok); },
            [&](const grpc::Status&) { set.set_value(false); });
        ASSERT_TRUE(await(setFuture));

        // The query names paths and carries no values: one path is a subtree, whose MaxObjects
        // child must come back, the other a single leaf.
        pt::ptree query;
        query.put("Settings.Tracking", "");
        query.put("Settings.Server.Name", "");
        std::promise<pt::ptree> got;
        auto gotFuture = got.get_future();
        client->requestGetSettings(
            query, format, [&](const pt::ptree& tree) { got.set_value(tree); },
            [&](const grpc::Status&) { got.set_value({}); });
        const pt::ptree tree = await(gotFuture);
        // The fallback "?" turns a missing path into a failed comparison rather than an exception.
        EXPECT_EQ(tree.get<std::string>("Settings.Tracking.MaxObjects", "?"), "150");
        EXPECT_EQ(tree.get<std::string>("Settings.Server.Name", "?"), "Site \"A\" / <north>");
    }
}

TEST_F(ConversionTest, ASettingsReplyThatDoesNotParseEndsInTheErrorCallback)
{
    for (auto format : {pb::JSON_FORMAT, pb::XML_FORMAT}) {
        // A server that sends back what it cannot be: the request text is
        // echoed through the JSON reply table with a broken tree.
        std::promise<grpc::Status> failed;
        auto future = failed.get_future();
        // Handed over as ready-made text, since writing a property tree could not produce it. The
        // JSON ends before the value of its key, the XML before its closing tag.
        client->requestGetSettings(
            std::string(format == pb::JSON_FORMAT ? "{\"Settings\":" : "<Settings>"), format,
            [&](const pt::ptree&) { failed.set_value(grpc::Status::OK); },
            [&](const grpc::Status& status) { failed.set_value(status); });
        // A reply would have been recorded as OK, so the check below tells the two callbacks
        // apart.
        const grpc::Status status = await(future);
        EXPECT_FALSE(status.ok());
    }
}

// Round trip of publishers: written through one request, read back through another, and compared
// field by field in the same order.
TEST_F(ConversionTest, PublishersTravelWithFormatTexts)
{
    GrpcClientUI::PublisherInfoVector written;
    const char* formats[] = {"none", "protobuf", "xml", "json", "ndjson"};
    for (int i = 0; i < 5; ++i) {
        // Gives every format text one publisher, with ports 17000 to 17004. The two flags are
        // always opposite, so swapping them in one direction would be noticed.
        written.push_back({"p" + std::to_string(i), formats[i], 17000 + i, i % 2 == 0, i % 2 == 1});
    }
    // 65535 is the highest port accepted; the refusal test below tries 65536.
    written.push_back({"edge", "json", 65535, false, false});
    std::promise<bool> set;
    auto setFuture = set.get_future();
    client->requestSetSettings_Publisher([&](bool ok) { set.set_value(ok); },
                                         [&](const grpc::Status&) { set.set_value(false); },
                                         written, 12.5f);
    ASSERT_TRUE(await(setFuture));
    // Looks at the server's own copy, because a wrong mapping applied both when writing and when
    // reading would cancel out in the round trip. Index 3 is the publisher written with "json".
    EXPECT_EQ(server.snapshot().publishers.publisher(3).format(), pb::JSON);

    std::promise<std::pair<GrpcClientUI::PublisherInfoVector, float>> got;
    auto gotFuture = got.get_future();
    client->requestGetSettings_Publisher(
        [&](const GrpcClientUI::PublisherInfoVector& read, float frequency) {
            got.set_value({read, frequency});
        },
        [&](const grpc::Status&) { got.set_value({}); });
    const auto read = await(gotFuture);
    // Fatal, because the loop indexes both vectors. An error callback delivers an empty vector and
    // also ends here.
    ASSERT_EQ(read.first.size(), written.size());
    EXPECT_FLOAT_EQ(read.second, 12.5f);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read.first[i].name, written[i].name);
        EXPECT_EQ(read.first[i].format, written[i].format);
        EXPECT_EQ(read.first[i].port, written[i].port);
        EXPECT_EQ(read.first[i].addDataSize, written[i].addDataSize);
        EXPECT_EQ(read.first[i].networkByteOrder, written[i].networkByteOrder);
    }
}

// The first part covers values the caller gets wrong, the second a value the server gets wrong;
// each has its own status code.
TEST_F(ConversionTest, ValuesTheWireCannotCarryAreRefusedAndNothingIsSent)
{
    struct Case
    {
        const char* what;
        korvanta::tavrix::grpc_client::state::SectionInfo<1> publisher;
    };
    // The ports lie outside the range 0 to 65535, one of them by just 1. Format texts are
    // case-sensitive: "json" is accepted elsewhere in these tests, "JSON" is not.
    const Case cases[] = {
        {"port above 65535", {"p", "json", 65536, false, false}},
        {"negative port", {"p", "json", -1, false, false}},
        {"unknown format", {"p", "JSON", 80, false, false}},
        {"empty format", {"p", "", 80, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<grpc::Status> refused;
        auto future = refused.get_future();
        client->requestSetSettings_Publisher(
            [&](bool) { refused.set_value(grpc::Status::OK); },
            [&](const grpc::Status& status) { refused.set_value(status); }, {c.publisher}, 1.0f);
        EXPECT_EQ(await(future).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    }
    // The server has seen no SetSettings after all the cases, so the refusals came from the client
    // itself.
    EXPECT_TRUE(server.requests("SetSettings").empty());

    // An unknown format number from the server is an error, not a guess.
    server.update([](auto& state) {
        // Leaves the bad publisher as the only one, so that it alone decides the outcome.
        state.publishers.clear_publisher();
        state.publishers.add_publisher()->set_format(static_cast<pb::OutputFormat>(9));
    });
    std::promise<grpc::Status> failed;
    auto future = failed.get_future();
    client->requestGetSettings_Publisher(
        [&](const GrpcClientUI::PublisherInfoVector&, float) {
            failed.set_value(grpc::Status::OK);
        },
        [&](const grpc::Status& status) { failed.set_value(status); });
    // INTERNAL rather than INVALID_ARGUMENT: this time the reply is at fault, not what the caller
    // passed.
    EXPECT_EQ(await(future).error_code(), grpc::StatusCode::INTERNAL);
}

// Covers three ways an orientation can arrive: Euler angles in degrees, a finished quaternion, and
// Euler angles without a unit, which count as radians.
TEST_F(ConversionTest, SensorOrientationsArriveAsQuaternions)
{
    server.update([](auto& state) {
        state.sensorLocation.Clear();
        auto* a = state.sensorLocation.add_sensor();
        a->set_name("a");
        a->set_host("10.0.0.1");
        a->mutable_position()->set_x(1.5f);
        a->mutable_transform()->set_from_name("world");
        a->mutable_transform()->mutable_euler_ypr()->set_units("degrees");
        // A yaw of 90 degrees turns about z by half-angle 45: w = cos 45 = 0.7071 and z = sin 45 =
        // 0.7071, both the square root of 0.5, with x staying 0.
        a->mutable_transform()->mutable_euler_ypr()->set_yaw(90.0f);
        a->set_sensor_type("Lidar");
        auto* b = state.sensorLocation.add_sensor();
        b->set_name("b");
        auto* q = b->mutable_transform()->mutable_quaternion();
        // Four times 0.5 squared is 1, so this is already a unit quaternion and normalizing would
        // not change it.
        q->set_w(0.5f);
        q->set_x(0.5f);
        q->set_y(0.5f);
        q->set_z(0.5f);
        auto* c = state.sensorLocation.add_sensor();
        c->set_name("c");
        // A roll of pi has half-angle pi/2, giving w = 0 and x = 1. Read as degrees it would be a
        // turn of about 3 degrees, with w near 1.
        c->mutable_transform()->mutable_euler_ypr()->set_roll(float(M_PI)); // radians
    });
    std::promise<GrpcClientUI::SensorInfoVector> got;
    auto future = got.get_future();
    client->requestGetSettings_SensorLocation(
        [&](const GrpcClientUI::SensorInfoVector& sensors, float) { got.set_value(sensors); },
        [&](const grpc::Status&) { got.set_value({}); });
    const auto sensors = await(future);
    ASSERT_EQ(sensors.size(), 3u);
    EXPECT_EQ(sensors[0].host, "10.0.0.1");
    EXPECT_EQ(sensors[0].transform.fromName, "world");
    EXPECT_FLOAT_EQ(sensors[0].position.x, 1.5f);
    // Compared with a tolerance, since the angles pass through float and trigonometric functions.
    EXPECT_NEAR(sensors[0].transform.quaternion.w, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(sensors[0].transform.quaternion.z, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(sensors[0].transform.quaternion.x, 0.0, 1e-6);
    EXPECT_FLOAT_EQ(sensors[1].transform.quaternion.x, 0.5f);
    EXPECT_NEAR(sensors[2].transform.quaternion.x, 1.0, 1e-6);
    EXPECT_NEAR(sensors[2].transform.quaternion.w, 0.0, 1e-6);
}

} // namespace
