/*
 * Fills a simulated server state with one of the named scenarios. fillViewSite() lays down the
 * shared site of server mode, sensors, zone and settings, with or without the site's own camera.
 * The view scenario keeps that camera and answers the camera list from a fixed text, whereas the
 * PTZ scenario leaves it out and adds a table of cameras that commands can change. Sensor lists
 * are appended to, so the functions expect a fresh state.
 */
#include "sim_server/SimScenario.h"

#include "sim_server/SimDemoState.h"
#include "sim_server/SimPtzModels.h"
#include "sim_server/SimViewSite.h"

#include "SimCounterLines.h"

#include <boost/property_tree/json_parser.hpp>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;
namespace site = view_site;

namespace {

void addSensorLocation(SimState& state, const site::Sensor& sensor)
{
    const char* type = sensor.ptzCamera ? "PTZCamera" : "Lidar";
    if (sensor.fromWorld) {
        addLocationFromWorld(state.sensorLocation, sensor.name, sensor.host, type, sensor.x,
                             sensor.y, sensor.z, sensor.yaw);
        return;
    }
    // The transform leads from the sensor to the world, with yaw in radians. The position goes
    // into the entry itself, beside the transform. Sensors marked fromWorld have their entry made
    // by addLocationFromWorld() above instead.
    auto* entry = state.sensorLocation.add_sensor();
    entry->set_name(sensor.name);
    entry->set_host(sensor.host);
    entry->set_sensor_type(type);
    auto* transform = entry->mutable_transform();
    transform->set_from_name(sensor.name);
    transform->set_to_name("world");
    auto* orientation = transform->mutable_euler_ypr();
    orientation->set_units("radians");
    orientation->set_yaw(sensor.yaw);
    entry->mutable_position()->set_x(sensor.x);
    entry->mutable_position()->set_y(sensor.y);
    entry->mutable_position()->set_z(sensor.z);
}

// Gives every sensor as connected, with the same name and address as its location entry, so that
// the two can be matched. The camera values are general ones, which fillPtzState() overwrites for
// its own cameras.
pb::SensorState sensorStateOf(const site::Sensor& sensor)
{
    pb::SensorState state;
    state.set_connection(pb::SensorState::CONNECTED);
    state.set_sensor_name(sensor.name);
    state.set_sensor_ip(sensor.host);
    state.set_sensor_host(sensor.host);
    if (sensor.ptzCamera) {
        state.set_sensor_type(pb::SensorState::CAMERA_PTZ);
        state.set_sensor_model("PTZ-20X");
        state.mutable_onvif_ptz()->set_state(0);
        state.mutable_onvif_ptz()->set_message("OK");
        return state;
    }
    state.set_sensor_type(pb::SensorState::LIDAR_PHYSICAL_HD);
    state.set_sensor_model("HD-32");
    auto* health = state.mutable_sensor_health();
    health->set_temperature(38.5);
    health->set_frame_rate(10.0);
    health->set_error_code(static_cast<std::int32_t>(sensor.errorCode));
    return state;
}

pb::QZone3D viewZone()
{
    pb::QZone3D zone;
    zone.set_uuid(site::ZONE_UUID);
    zone.mutable_zone()->set_name(site::ZONE_NAME);
    zone.mutable_zone()->set_type(pb::POLYGON);
    zone.set_z_min(site::ZONE_BOTTOM);
    zone.set_z_max(site::ZONE_TOP);
    zone.set_zone_class(pb::INCLUSION);
    zone.set_enabled(true);
    auto* vertices = zone.mutable_polygon_3d()->mutable_vertices();
    // The corners are added in the table's order, which sets the outline of the polygon; the
    // bottom and top limits set above give it height.
    for (const auto& corner : site::ZONE_CORNERS) {
        auto* vertex = vertices->add_vertices();
        vertex->set_x(corner[0]);
        vertex->set_y(corner[1]);
    }
    return zone;
}

// The camera list as the server answers "getCameras": one camera in its JSON
// form, with a sector field of view.
std::string cameraListReply()
{
    std::ostringstream out;
    // The stream's default of six digits would shorten a coordinate such as 123.45678 to 123.457.
    out << std::setprecision(9);
    out << R"({"reply":"OK","result":[)";
    bool first = true;
    for (const site::Sensor& sensor : site::SENSORS) {
        if (!sensor.ptzCamera) {
            continue;
        }
        // Names and addresses are inserted without escaping, so the site table must hold none with
        // quotes or backslashes.
        out << (first ? "" : ",") << R"({"PTZCamera":{"FieldOfView":{"shape":"sector","Sector":[)"
            << site::FOV_START << ',' << site::FOV_END << ',' << site::FOV_RADIUS << "]},"
            << R"("ip":")" << sensor.host << R"(","name":")" << sensor.name << R"(",)"
            << R"("pose":{"position": [)" << sensor.x << ',' << sensor.y << ',' << sensor.z
            << R"(],"ypr": [)" << sensor.yaw << ",0,0]},"
            << R"("user_name":")" << site::CAMERA_USER << R"(",)"
            << R"("control":{"home_pan":0,"home_tilt":0,"home_zoom":0}}})";
        first = false;
    }
    out << "]}";
    return out.str();
}

void fillViewSite(SimState& state, bool withCamera)
{
    state.serverState.set_mode(pb::LIVE);
    state.serverState.set_is_capturing(true);
    state.serverState.set_settings_file("view_site.xml");
    for (const site::Sensor& sensor : site::SENSORS) {
        if (sensor.ptzCamera && !withCamera) {
            continue;
        }
        addSensorLocation(state, sensor);
        state.sensorStates.push_back(sensorStateOf(sensor));
    }
    // This assignment replaces the whole list of inclusion zones, unlike the sensors above, which
    // are added to what is there.
    state.zones[pb::INCLUSION] = {viewZone()};
    if (withCamera) {
        // Stored only when the site's camera is present. Without it the list has to come from the
        // camera table.
        state.jsonReplies["getCameras"] = cameraListReply();
    }
    state.ptzEnabled = true;
    state.settings.put("Server.Name", "View site");
    state.settings.put("Server.FrameRate", "10");
}

// What the camera reports of itself: its device and its video address.
std::string cameraModelData(const ptz_site::Camera& camera, std::uint16_t rtspPort)
{
    // The result is itself JSON, but it travels as one text field inside the camera's ONVIF state.
    std::ostringstream out;
    out << R"({"device_info":{"manufacturer":")" << ptz_site::MANUFACTURER << R"(","model":")"
        << ptz_site::DEVICE_MODEL << R"(","firmware_ver":")" << ptz_site::FIRMWARE
        << R"(","ser_num":"SC-)" << camera.name << R"(","hw_id":"hw-)" << camera.ip
        << R"("},"video_stream_url":"rtsp://)" << camera.ip << ':' << rtspPort
        << ptz_site::STREAM_PATH << R"("})";
    return out.str();
}

// The camera's entry of the camera table, as the client added it: a model
// of the family, credentials, a pose and a sector field of view.
SimPtzCamera ptzCamera(const ptz_site::Camera& camera, std::uint16_t rtspPort)
{
    std::ostringstream out;
    out << std::setprecision(9);
    out << R"({"name":")" << camera.name << R"(","ip":")" << camera.ip
        << R"(","type":"ONVIF","camera_model":")" << ptz_site::CHILD_MODEL << R"(","user_name":")"
        << ptz_site::USER << R"(","password":)" << jsonQuoted(camera.password)
        << R"(,"counter_clockwise_rotation":false,)";
    // A camera with an empty videoPath gets no "video_url" member at all. The address in
    // cameraModelData() is a separate one, built from STREAM_PATH.
    if (*camera.videoPath != '\0') {
        out << R"("video_url":"rtsp://)" << camera.ip << ':' << rtspPort << camera.videoPath
            << R"(",)";
    }
    // custom, like the password above, is free text and goes through jsonQuoted(); the other texts
    // are inserted as they are.
    out << R"("custom":)" << jsonQuoted(camera.custom) << ',' << R"("pose":{"position":[)"
        << camera.x << ',' << camera.y << ',' << camera.z << R"(],"ypr":[)" << camera.yaw
        << R"(,0,0]},)"
        << R"("FieldOfView":{"shape":"sector","Sector":[)" << site::FOV_START << ','
        << site::FOV_END << ',' << site::FOV_RADIUS << "]}}";
    SimPtzCamera entry;
    entry.ip = camera.ip;
    std::istringstream input(out.str());
    // Parsing the text gives the same kind of tree as a camera sent by addCamera: numbers kept as
    // texts and array elements under empty keys, which is what writeValue() relies on. Malformed
    // text would throw here.
    boost::property_tree::read_json(input, entry.config);
    return entry;
}

} // namespace

// Names match exactly, in lower case; any other gives no scenario, and the caller decides what to
// do.
std::optional<SimScenario> scenarioNamed(const std::string& name)
{
    if (name == "demo") {
        return SimScenario::Demo;
    }
    if (name == "view") {
        return SimScenario::View;
    }
    if (name == "ptz") {
        return SimScenario::Ptz;
    }
    return std::nullopt;
}

void fillScenarioState(SimState& state, SimScenario scenario, std::uint16_t rtspPort)
{
    switch (scenario) {
    case SimScenario::Demo: fillDemoState(state); break;
    case SimScenario::View: fillViewState(state); break;
    // Only this scenario uses the RTSP port, for the video addresses its cameras report.
    case SimScenario::Ptz: fillPtzState(state, rtspPort); break;
    }
}

void fillViewState(SimState& state) { fillViewSite(state, true); }

void fillPtzState(SimState& state, std::uint16_t rtspPort)
{
    fillViewSite(state, false);
    for (const ptz_site::Camera& camera : ptz_site::CAMERAS) {
        // The members are filled by position, so this list must follow their order in
        // site::Sensor. Two of them are flags, and swapping those would still compile.
        const site::Sensor sensor{camera.name, camera.ip, camera.x, camera.y, camera.z,
                                  camera.yaw,  false,     0x00,     true};
        addSensorLocation(state, sensor);
        pb::SensorState sensorState = sensorStateOf(sensor);
        // From here on the general camera values from sensorStateOf() give way to those of this
        // camera. A camera that is not activated reports ONVIF state 1 instead of 0.
        sensorState.set_sensor_model(ptz_site::DEVICE_MODEL);
        sensorState.mutable_onvif_ptz()->set_state(camera.activated ? 0 : 1);
        sensorState.mutable_onvif_ptz()->set_message(camera.activated ? "Activated"
                                                                      : "Not activated");
        sensorState.mutable_onvif_ptz()->set_json_cam_model_data(cameraModelData(camera, rtspPort));
        state.sensorStates.push_back(sensorState);
        // The same address goes into the location, the sensor state and this table, and later
        // commands find all three by it.
        state.ptzCameras.push_back(ptzCamera(camera, rtspPort));
    }
    state.jsonReplies["getCameraModels"] = ptz_site::cameraModelsReply(rtspPort);
    // Lets answerPtzCommand() serve getCameras and the moves from the table filled above, so no
    // fixed camera list is stored here.
    state.ptzSimulated = true;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
