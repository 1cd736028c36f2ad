// The simulated server's "ptz" site: its camera models, the camera states a
// client reads, the camera table behind the camera commands and the moves,
// each pushed as the camera's position once the camera delay has passed.
#include "SimJsonTest.h"

#include "sim_server/SimPtzSite.h"
#include "sim_server/SimScenario.h"

#include <grpc_client/CommandInterfaceClientPtz.h>

#include <array>
#include <sstream>
#include <vector>

namespace {

namespace pb = korvanta::tavrix::protobuf;
namespace sim = korvanta::tavrix::sim;
using korvanta::json::CommandInterfaceClientPtz;
using Tree = boost::property_tree::ptree;
using namespace std::chrono_literals;

// The number only ever appears as text here: SetUp hands it to the scenario, and the tests expect
// it back inside rtsp URLs. Nothing in these tests connects to it.
constexpr std::uint16_t RTSP_PORT = 18554;
// The site lists two cameras and the tests tell them apart by address. The gate reports ONVIF
// state 0 and the yard state 1, so swapping the two breaks those checks.
const std::string GATE = "127.0.0.21";
const std::string YARD = "127.0.0.22";

// The camera text is spliced in as raw JSON, neither quoted nor escaped, so the caller passes a
// complete object with its own braces. The three braces at the end close params, command and the
// outer object.
std::stringstream cameraCommand(const std::string& id, const std::string& camera)
{
    std::stringstream text;
    text << R"({"group":"PTZCamera","command":{"id":")" << id << R"(","params":{"PTZCamera":)"
         << camera << "}}}";
    return text;
}

// Each test gets its own server, filled with the ptz site and already subscribed to sensor states,
// so a move can be followed from its command through the reply to the push.
class SimPtzCamerasTest : public SimJsonTest
{
protected:
    void SetUp() override
    {
        // The state is filled before the server starts, so a client's first read already finds the
        // site. The delay is set after the fill so that it has the last word, and it is short
        // because the tests wait for a push after nearly every move.
        server.update([](sim::SimState& state) {
            sim::fillScenarioState(state, sim::SimScenario::Ptz, RTSP_PORT);
            state.cameraDelay = 10ms;
        });
        server.start();
        // Subscribing before a test sends its first move means that move's push has a subscriber
        // to go to.
        subscribe(pb::SENSOR_STATE);
    }
    // Takes exactly one push per call, so a test calls it once for each move it sends. A skipped
    // call would leave a push behind, and the next check would read the wrong move. A wrong topic
    // is recorded as a failure, but the message is still returned.
    pb::SensorState nextPush()
    {
        const pb::PubSubResponse push = nextPushMessage();
        EXPECT_EQ(push.topic(), pb::SENSOR_STATE);
        return push.sensor_state();
    }
    // The cameras of "getCameras", by address.
    std::map<std::string, Tree> cameras()
    {
        // The array elements have no keys of their own, so the map is built from the address
        // inside each. Two entries with one address would collapse into one, which makes the map's
        // size a count of distinct addresses.
        const Tree reply = send(ptz.to_json_getCameras());
        EXPECT_EQ(reply.get<std::string>("reply"), "OK");
        std::map<std::string, Tree> byIp;
        for (const auto& entry : reply.get_child("result")) {
            const Tree& camera = entry.second.get_child("PTZCamera");
            byIp[camera.get<std::string>("ip")] = camera;
        }
        return byIp;
    }

    CommandInterfaceClientPtz ptz;
};

struct Move
{
    // The id picks the command builder in the test's loop, where an id that matches none of the
    // first three names falls through to setCameraHomePos.
    const char* id; // relativeMoveCamera, absoluteMoveCamera, gotoCameraHomePos, setCameraHomePos
    // Pan, tilt and zoom, in that order. The two home commands take no position, so their cases
    // leave this as {}, which is three zeros.
    std::array<double, 3> ptz;
};

struct MoveCase
{
    const char* name;
    std::vector<Move> moves;
    // Compared exactly after a trip through JSON text, so new cases should use values such as 0.25
    // or 0.5 that come back unchanged.
    std::array<double, 3> reported; // by the last move's push
};

TEST_F(SimPtzCamerasTest, MovesArePushedAsTheCamerasPosition)
{
    // Every case starts from 0, 0, 0. In the first, pan goes 0 + 5 + 5 = 10 and tilt 0 + 10 + 0 =
    // 10. Pan wraps by 360: 170 + 20 = 190 becomes -170, and -185 becomes 175. Tilt and zoom stop
    // at their bounds instead: 100 becomes 90, a zoom of 2 becomes 1, and -120 and -1 become -90
    // and 0.
    const MoveCase cases[] = {
        {"relative adds",
         {{"relativeMoveCamera", {5, 10, 0.25}}, {"relativeMoveCamera", {5, 0, 0}}},
         {10, 10, 0.25}},
        {"absolute sets", {{"absoluteMoveCamera", {30, -20, 0.5}}}, {30, -20, 0.5}},
        {"pan wraps",
         {{"absoluteMoveCamera", {170, 0, 0}}, {"relativeMoveCamera", {20, 0, 0}}},
         {-170, 0, 0}},
        {"negative pan wraps", {{"absoluteMoveCamera", {-185, 0, 0}}}, {175, 0, 0}},
        {"tilt and zoom held", {{"relativeMoveCamera", {0, 100, 2}}}, {0, 90, 1}},
        {"lower bounds held", {{"absoluteMoveCamera", {0, -120, -1}}}, {0, -90, 0}},
        {"home",
         {{"absoluteMoveCamera", {12, 8, 0.5}},
          {"setCameraHomePos", {}},
          {"absoluteMoveCamera", {0, 0, 0}},
          {"gotoCameraHomePos", {}}},
         {12, 8, 0.5}},
        {"the zero sync move reports too", {{"relativeMoveCamera", {0, 0, 0}}}, {0, 0, 0}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One server runs through the whole table, so position and home are put back to zero
        // before each case. Without this the relative cases would add to wherever the previous
        // case left the camera.
        send(ptz.to_json_absoluteMoveCamera(GATE, {0, 0, 0}));
        // The two reset commands are pushed like the moves under test. Taking their pushes here
        // keeps the queue in step, so that the first push read in the loop below belongs to the
        // case's first move.
        nextPush();
        send(ptz.to_json_setCameraHomePos(GATE));
        nextPush();
        pb::SensorState pushed;
        for (const Move& move : c.moves) {
            // Held as a std::string so that the comparisons below compare the text and not the
            // pointers.
            const std::string id = move.id;
            std::stringstream command =
                id == "relativeMoveCamera"   ? ptz.to_json_relativeMoveCamera(GATE, move.ptz)
                : id == "absoluteMoveCamera" ? ptz.to_json_absoluteMoveCamera(GATE, move.ptz)
                : id == "gotoCameraHomePos"  ? ptz.to_json_gotoCameraHomePos(GATE)
                                             : ptz.to_json_setCameraHomePos(GATE);
            const Tree reply = send(command);
            EXPECT_EQ(reply.get<std::string>("reply"), "OK");
            // Overwritten on each pass, so only the last move's push is checked against the table,
            // but the earlier ones still have to arrive and be taken.
            pushed = nextPush();
        }
        EXPECT_EQ(pushed.sensor_ip(), GATE);
        EXPECT_EQ(pushed.sensor_name(), "ptz_gate");
        EXPECT_EQ(pushed.sensor_type(), pb::SensorState::CAMERA_PTZ);
        EXPECT_EQ(pushed.onvif_ptz().state(), 0);
        // The position travels as JSON text inside a protobuf string field, so it is parsed a
        // second time after the message itself.
        const Tree position = parse(pushed.onvif_ptz().json_cam_model_data());
        EXPECT_EQ(position.get<double>("ptz_state.pan"), c.reported[0]);
        EXPECT_EQ(position.get<double>("ptz_state.tilt"), c.reported[1]);
        EXPECT_EQ(position.get<double>("ptz_state.zoom"), c.reported[2]);
    }

    // An unknown address fails; the next push is still the yard camera's
    // move, with its own (not activated) ONVIF state.
    const Tree refused = send(ptz.to_json_relativeMoveCamera("127.0.0.99", {1, 0, 0}));
    EXPECT_EQ(refused.get<std::string>("reply"), "FAIL");
    // The empty default turns a missing error text into a failed check instead of an exception.
    EXPECT_FALSE(refused.get<std::string>("error", "").empty());
    send(ptz.to_json_relativeMoveCamera(YARD, {1, 0, 0}));
    const pb::SensorState yard = nextPush();
    EXPECT_EQ(yard.sensor_ip(), YARD);
    EXPECT_EQ(yard.onvif_ptz().state(), 1);
}

// The steps build on one another: a third camera is added, moved to a new address, calibrated
// there and removed, so the list goes from two to three and back to two.
TEST_F(SimPtzCamerasTest, CameraTableAcrossAddEditRemoveAndCalibration)
{
    auto listed = cameras();
    ASSERT_EQ(listed.size(), 2u);
    // Operator[] adds an empty tree for an address that is not listed, and the first get then
    // throws. The reference points into the map, so it must not be used once listed is assigned
    // again further down.
    const Tree& gate = listed[GATE];
    EXPECT_EQ(gate.get<std::string>("name"), "ptz_gate");
    EXPECT_EQ(gate.get<std::string>("camera_model"), sim::ptz_site::CHILD_MODEL);
    EXPECT_EQ(gate.get<std::string>("user_name"), "operator");
    EXPECT_EQ(gate.get<std::string>("password"), sim::ptz_site::GATE_PASSWORD);
    // Only the yard lists a video_url of its own; the gate leaves the key out rather than sending
    // it empty.
    EXPECT_FALSE(gate.get_optional<std::string>("video_url"));
    EXPECT_EQ(listed[YARD].get<std::string>("video_url"),
              "rtsp://127.0.0.22:" + std::to_string(RTSP_PORT) + "/yard");
    // The custom settings are JSON text held in a string, hence the extra parse.
    EXPECT_EQ(parse(listed[YARD].get<std::string>("custom")).get<bool>("reverse_rel_pan"), true);

    EXPECT_EQ(send(cameraCommand("addCamera", R"({"ip":"127.0.0.23","name":"ptz_dock"})"))
                  .get<std::string>("reply"),
              "OK");
    // The address is what identifies a camera: a second one at the same address is refused even
    // though its name differs.
    EXPECT_EQ(send(cameraCommand("addCamera", R"({"ip":"127.0.0.23","name":"twice"})"))
                  .get<std::string>("reply"),
              "FAIL");
    // The camera is looked up by ip and then takes new_ip, so the next edit, which still uses the
    // old address, finds nothing and fails.
    EXPECT_EQ(send(cameraCommand("editCamera",
                                 R"({"ip":"127.0.0.23","new_ip":"127.0.0.24","name":"dock"})"))
                  .get<std::string>("reply"),
              "OK");
    EXPECT_EQ(send(cameraCommand("editCamera", R"({"ip":"127.0.0.23","name":"gone"})"))
                  .get<std::string>("reply"),
              "FAIL");
    EXPECT_EQ(send(ptz.to_json_addCameraCalibration("127.0.0.24", {1, 2, 3}, {0.5, 0.25, 0}))
                  .get<std::string>("reply"),
              "OK");
    listed = cameras();
    ASSERT_EQ(listed.count("127.0.0.23"), 0u);
    // Unlike operator[], at() throws for a missing address instead of adding an empty entry.
    const Tree& dock = listed.at("127.0.0.24");
    EXPECT_EQ(dock.get<std::string>("name"), "dock");
    // Position and ypr are joined into one list, so a single comparison covers all six numbers,
    // their order and which of the two keys they came under.
    std::vector<double> pose;
    for (const char* key : {"position", "ypr"}) {
        for (const auto& value : dock.get_child(std::string("pose.") + key)) {
            pose.push_back(value.second.get_value<double>());
        }
    }
    EXPECT_EQ(pose, (std::vector<double>{1, 2, 3, 0.5, 0.25, 0}));

    EXPECT_EQ(send(ptz.to_json_removeCamera("127.0.0.24")).get<std::string>("reply"), "OK");
    // The same command fails the second time, which shows that the first one really took the
    // camera out.
    EXPECT_EQ(send(ptz.to_json_removeCamera("127.0.0.24")).get<std::string>("reply"), "FAIL");
    EXPECT_EQ(cameras().size(), 2u);
}

// A camera given a new address keeps its place and its state there: the
// sensor location, the sensor states and the moves' pushes name the new one.
TEST_F(SimPtzCamerasTest, NewAddressMovesTheCamerasLocationAndState)
{
    const std::string dock = "127.0.0.23";
    // The name is sent unchanged because the checks below find the camera by it in the stored
    // state.
    EXPECT_EQ(send(cameraCommand("editCamera", R"({"ip":")" + GATE + R"(","new_ip":")" + dock +
                                                   R"(","name":"ptz_gate"})"))
                  .get<std::string>("reply"),
              "OK");
    const sim::SimState state = server.snapshot();
    // Gathering every match, rather than stopping at the first, also catches an entry left behind
    // under the old address: the list would then hold two hosts.
    std::vector<std::string> located;
    for (const auto& sensor : state.sensorLocation.sensor()) {
        if (sensor.name() == "ptz_gate") {
            located.push_back(sensor.host());
        }
    }
    EXPECT_EQ(located, std::vector<std::string>{dock});
    std::vector<std::string> reported;
    for (const pb::SensorState& sensor : state.sensorStates) {
        if (sensor.sensor_name() == "ptz_gate") {
            reported.push_back(sensor.sensor_ip() + " " + sensor.sensor_host());
        }
    }
    EXPECT_EQ(reported, std::vector<std::string>{dock + " " + dock});

    EXPECT_EQ(send(ptz.to_json_relativeMoveCamera(dock, {1, 0, 0})).get<std::string>("reply"),
              "OK");
    const pb::SensorState pushed = nextPush();
    EXPECT_EQ(pushed.sensor_ip(), dock);
    // Model and message come from the camera's earlier state, so they show that the state moved
    // along and was not started afresh under the new address.
    EXPECT_EQ(pushed.sensor_model(), sim::ptz_site::DEVICE_MODEL);
    EXPECT_EQ(pushed.onvif_ptz().message(), "Activated");
}

// Pausing the server's own camera control, as an operator's unlocking does,
// leaves the PTZ feature on: the client's lock switch stays usable.
TEST_F(SimPtzCamerasTest, PtzControlFlagReplyShape)
{
    Tree reply = send(ptz.to_json_getPTZControlEnabled());
    EXPECT_EQ(reply.get<std::string>("reply"), "OK");
    EXPECT_EQ(reply.get<bool>("result.enabled"), true);
    EXPECT_EQ(send(ptz.to_json_setPTZControlEnabled(false)).get<std::string>("reply"), "OK");
    reply = send(ptz.to_json_getPTZControlEnabled());
    EXPECT_EQ(reply.get<bool>("result.enabled"), false);
    // Read while the control flag is still false, so the two values differ at this moment and a
    // server that answered both from one flag would fail here.
    pb::EnableResult feature;
    grpc::ClientContext context;
    ASSERT_TRUE(stub->GetPTZEnabled(&context, pb::Empty(), &feature).ok());
    EXPECT_TRUE(feature.result());
    EXPECT_TRUE(feature.enable());
    EXPECT_EQ(send(ptz.to_json_setPTZControlEnabled(true)).get<std::string>("reply"), "OK");
    EXPECT_EQ(send(ptz.to_json_getPTZControlEnabled()).get<bool>("result.enabled"), true);
}

// What a client builds addresses from: the model family with its
// inheritance and beta mark, and each camera's reported device and URL, all
// on loopback.
TEST_F(SimPtzCamerasTest, ModelsAndCameraStates)
{
    const Tree models = send(ptz.to_json_getCameraModels());
    EXPECT_EQ(models.get<std::string>("reply"), "OK");
    const Tree& result = models.get_child("result");
    const std::string port = std::to_string(RTSP_PORT);
    // A property tree path is split at dots by default. Using the null character as separator
    // keeps a model name in one piece even if it contains a dot.
    const Tree& child = result.get_child(Tree::path_type(sim::ptz_site::CHILD_MODEL, '\0'));
    // The model keeps %ip as a literal placeholder. The camera states further down carry the same
    // URL with the camera's own address in its place.
    EXPECT_EQ(child.get<std::string>("video_stream_url"), "rtsp://%ip:" + port + "/ptz");
    // The child sets its own focus_mode, which differs from the parent's auto, while type is found
    // only on the parent.
    EXPECT_EQ(child.get<std::string>("focus_mode"), "manual");
    const Tree& parent = result.get_child(Tree::path_type(sim::ptz_site::PARENT_MODEL, '\0'));
    EXPECT_EQ(parent.get<std::string>("type"), "ONVIF");
    EXPECT_EQ(parent.get<std::string>("focus_mode"), "auto");
    EXPECT_FALSE(child.get_child_optional("type")); // inherited
    EXPECT_TRUE(result.get_child(Tree::path_type(sim::ptz_site::BETA_MODEL, '\0'))
                    .get_child_optional("beta"));

    pb::SensorStateList states;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    ASSERT_TRUE(stub->GetSensorState(&context, pb::GetSensorStateRequest(), &states).ok());
    // Counted so that the loop cannot pass by finding no PTZ camera at all.
    int cameras = 0;
    for (const pb::SensorState& state : states.sensor_state_list()) {
        EXPECT_NE(state.sensor_ip(), "192.168.20.30"); // the view site's own camera
        if (state.sensor_type() != pb::SensorState::CAMERA_PTZ) {
            continue;
        }
        ++cameras;
        EXPECT_EQ(state.onvif_ptz().state(), state.sensor_ip() == GATE ? 0 : 1);
        const Tree data = parse(state.onvif_ptz().json_cam_model_data());
        // Manufacturer, model and firmware are joined with spaces and put in upper case. The
        // result must begin with the model's name, while whatever follows that prefix is left
        // open.
        std::string name = data.get<std::string>("device_info.manufacturer") + " " +
                           data.get<std::string>("device_info.model") + " " +
                           data.get<std::string>("device_info.firmware_ver");
        for (char& c : name) {
            // The cast to unsigned char is needed because toupper has undefined behaviour for a
            // negative char.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(name.rfind(sim::ptz_site::CHILD_MODEL, 0), 0u) << name;
        EXPECT_TRUE(data.get_child_optional("device_info.ser_num"));
        EXPECT_TRUE(data.get_child_optional("device_info.hw_id"));
        // This is the device's URL and ends in /ptz for both cameras, although the yard's entry in
        // the camera table has its own URL ending in /yard.
        EXPECT_EQ(data.get<std::string>("video_stream_url"),
                  "rtsp://" + state.sensor_ip() + ":" + port + "/ptz");
    }
    EXPECT_EQ(cameras, 2);
}

} // namespace
