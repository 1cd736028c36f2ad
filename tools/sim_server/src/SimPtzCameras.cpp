/*
 * Answers the PTZ camera commands from the simulated state: the control flag, the camera table and
 * the moves. answerPtzCommand() filters the id, parses the text and sends moves to answerMove()
 * and table commands to answerTable(). Both find a camera by its address and change it in place,
 * and the caller must hold the state lock meanwhile. A move also yields a sensor state with the
 * new position for the caller to push. Camera configurations stay property trees, and writeValue()
 * turns them back into JSON.
 */
#include "SimPtzCameras.h"

#include "SimCounterLines.h"

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {

using Tree = boost::property_tree::ptree;
namespace pb = protobuf;

const std::string OK = R"({"reply":"OK"})";

std::string fail(const std::string& error)
{
    return R"({"reply":"FAIL","error":)" + jsonQuoted(error) + "}";
}

// Shortest text that reads back as the same double: the client compares
// reported positions exactly.
std::string exactNumber(double value)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[64];
    // to_chars adds no terminating zero, so the string is built from the range it reports as
    // written.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// The property tree keeps every value as text; these members stay texts
// even when they read as numbers or bools.
bool isTextMember(const std::string& key)
{
    static const std::set<std::string> texts{
        "name",   "ip",           "type",           "password", "user_name", "video_url",
        "custom", "camera_model", "activation_url", "new_ip",   "shape"};
    return texts.count(key) != 0;
}

// Writes a tree as JSON, guessing the type of each leaf from its text because the tree does not
// keep it. A node without children is a leaf, so an empty object or array comes out as an empty
// text.
void writeValue(std::ostringstream& out, const std::string& key, const Tree& node)
{
    if (node.empty()) {
        const std::string& text = node.data();
        double value = 0.0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (isTextMember(key)) {
            out << jsonQuoted(text);
        } else if (text == "true" || text == "false") {
            out << text;
        } else if (!text.empty() && parsed.ec == std::errc() &&
                   parsed.ptr == text.data() + text.size()) {
            out << text;
        } else {
            out << jsonQuoted(text);
        }
        return;
    }
    // read_json gives array elements empty keys, so the first child's key tells an array from an
    // object.
    const bool array = node.begin()->first.empty();
    out << (array ? '[' : '{');
    bool first = true;
    for (const auto& child : node) {
        out << (first ? "" : ",");
        first = false;
        if (!array) {
            out << jsonQuoted(child.first) << ':';
        }
        // Elements take the key of their array, so a list under a text member such as "custom"
        // keeps its numbers quoted.
        writeValue(out, array ? key : child.first, child.second);
    }
    out << (array ? ']' : '}');
}

Tree numbers(const std::vector<double>& values)
{
    Tree list;
    for (double value : values) {
        Tree item;
        item.put_value(exactNumber(value));
        list.push_back({"", item});
    }
    return list;
}

// A missing key gives an empty list, and an element that does not read as a number counts as 0, so
// callers can test only the count.
std::vector<double> readNumbers(const Tree& params, const std::string& key)
{
    std::vector<double> values;
    if (const auto node = params.get_child_optional(key)) {
        for (const auto& item : *node) {
            values.push_back(item.second.get_value<double>(0.0));
        }
    }
    return values;
}

double wrapPan(double pan)
{
    // Shifting by 180 makes the wrap a plain remainder: 190 gives fmod(370, 360) = 10 and so -170.
    // fmod keeps the sign, so -190 gives -10, which is raised to 350 and ends at 170. Exactly 180
    // becomes -180.
    const double turned = std::fmod(pan + 180.0, 360.0);
    return (turned < 0.0 ? turned + 360.0 : turned) - 180.0;
}

// Brings a camera back into its ranges after a move: a relative zoom of 0.4 from 0.8 ends at 1,
// not 1.2.
void settle(SimPtzCamera& camera)
{
    camera.pan = wrapPan(camera.pan);
    camera.tilt = std::clamp(camera.tilt, -90.0, 90.0);
    camera.zoom = std::clamp(camera.zoom, 0.0, 1.0);
}

// Gives end() when no camera has the address. The iterator points into state.ptzCameras, so adding
// or erasing a camera may invalidate it.
std::vector<SimPtzCamera>::iterator findCamera(SimState& state, const std::string& ip)
{
    return std::find_if(state.ptzCameras.begin(), state.ptzCameras.end(),
                        [&ip](const SimPtzCamera& camera) { return camera.ip == ip; });
}

// The camera's sensor state with its position report, keeping the ONVIF
// state and message the sensor list gives it.
pb::SensorState positionState(const SimState& state, const SimPtzCamera& camera)
{
    // Starting from a copy of the known state keeps the fields not set below. Only the position
    // text is replaced inside the ONVIF part, which is why its state and message survive.
    pb::SensorState report;
    for (const pb::SensorState& known : state.sensorStates) {
        if (known.sensor_ip() == camera.ip) {
            report = known;
            break;
        }
    }
    report.set_connection(pb::SensorState::CONNECTED);
    report.set_sensor_type(pb::SensorState::CAMERA_PTZ);
    report.set_sensor_name(camera.config.get<std::string>("name", camera.ip));
    report.set_sensor_ip(camera.ip);
    report.set_sensor_host(camera.ip);
    report.mutable_onvif_ptz()->set_json_cam_model_data(ptzPositionJson(camera));
    return report;
}

// The camera's entry of the sensor location and its sensor state follow a
// new address: the client finds a camera's place and state by its address.
void readdressSensor(SimState& state, const std::string& ip, const std::string& newIp)
{
    for (auto& sensor : *state.sensorLocation.mutable_sensor()) {
        if (sensor.host() == ip) {
            sensor.set_host(newIp);
        }
    }
    for (pb::SensorState& sensor : state.sensorStates) {
        if (sensor.sensor_ip() == ip) {
            sensor.set_sensor_ip(newIp);
            sensor.set_sensor_host(newIp);
        }
    }
}

bool isMove(const std::string& id)
{
    return id == "relativeMoveCamera" || id == "absoluteMoveCamera" || id == "gotoCameraHomePos" ||
           id == "setCameraHomePos";
}

SimPtzAnswer answerMove(SimState& state, const std::string& id, const Tree& params)
{
    SimPtzAnswer answer;
    answer.handled = true;
    const auto camera = findCamera(state, params.get<std::string>("ip", ""));
    if (camera == state.ptzCameras.end()) {
        answer.reply = fail("no camera at " + params.get<std::string>("ip", ""));
        return answer;
    }
    // A missing axis reads as 0: a relative move leaves it alone, whereas an absolute move drives
    // it to 0.
    const double pan = params.get<double>("pan", 0.0);
    const double tilt = params.get<double>("tilt", 0.0);
    const double zoom = params.get<double>("zoom", 0.0);
    if (id == "relativeMoveCamera") {
        camera->pan += pan;
        camera->tilt += tilt;
        camera->zoom += zoom;
    } else if (id == "absoluteMoveCamera") {
        camera->pan = pan;
        camera->tilt = tilt;
        camera->zoom = zoom;
    } else if (id == "gotoCameraHomePos") {
        camera->pan = camera->homePan;
        camera->tilt = camera->homeTilt;
        camera->zoom = camera->homeZoom;
    } else {
        // Only setCameraHomePos is left here. It stores the present position as home and moves
        // nothing, yet the position is still reported below.
        camera->homePan = camera->pan;
        camera->homeTilt = camera->tilt;
        camera->homeZoom = camera->zoom;
    }
    // Runs after every kind of move, so the position reported below is already wrapped and
    // clamped.
    settle(*camera);
    answer.reply = OK;
    answer.pushes.push_back(positionState(state, *camera));
    return answer;
}

std::string answerTable(SimState& state, const std::string& id, const Tree& params)
{
    if (id == "getCameras") {
        std::string list;
        for (const SimPtzCamera& camera : state.ptzCameras) {
            list += (list.empty() ? "" : ",") + ("{\"PTZCamera\":" + ptzCameraJson(camera) + "}");
        }
        return R"({"reply":"OK","result":[)" + list + "]}";
    }
    if (id == "addCamera" || id == "editCamera") {
        const Tree sent = params.get_child("PTZCamera", Tree());
        const std::string ip = sent.get<std::string>("ip", "");
        auto camera = findCamera(state, ip);
        if (id == "addCamera") {
            if (ip.empty() || camera != state.ptzCameras.end()) {
                return fail(ip.empty() ? "no camera address" : "a camera exists at " + ip);
            }
            // push_back may reallocate the vector, so the iterator from the search is replaced by
            // one to the new last element. From here on an add and an edit share the same steps.
            state.ptzCameras.push_back({ip, Tree()});
            camera = state.ptzCameras.end() - 1;
        } else if (camera == state.ptzCameras.end()) {
            return fail("no camera at " + ip);
        }
        const std::string newIp = sent.get<std::string>("new_ip", "");
        if (!newIp.empty() && newIp != ip) {
            if (findCamera(state, newIp) != state.ptzCameras.end()) {
                return fail("a camera exists at " + newIp);
            }
            camera->ip = newIp;
            // ip is a copy of the address sent, so it still holds the old address after camera->ip
            // has changed. The sensor entries are found by that old address.
            readdressSensor(state, ip, newIp);
        }
        for (const auto& member : sent) {
            if (member.first != "new_ip") {
                // Each member sent replaces the stored one of that name, and members not sent
                // stay, so an edit merges. The '\0' separator keeps a name with a dot as one key
                // instead of a nested path.
                camera->config.put_child(Tree::path_type(member.first, '\0'), member.second);
            }
        }
        // The loop has copied the "ip" that was sent, which is the old address after a
        // readdressing, so the current one is written over it.
        camera->config.put("ip", camera->ip);
        return OK;
    }
    if (id == "removeCamera") {
        const auto camera = findCamera(state, params.get<std::string>("ip", ""));
        if (camera == state.ptzCameras.end()) {
            return fail("no camera at " + params.get<std::string>("ip", ""));
        }
        state.ptzCameras.erase(camera);
        return OK;
    }
    // addCameraCalibration
    const auto camera = findCamera(state, params.get<std::string>("ip", ""));
    const std::vector<double> position = readNumbers(params, "position");
    const std::vector<double> orientation = readNumbers(params, "orientation");
    if (camera == state.ptzCameras.end()) {
        return fail("no camera at " + params.get<std::string>("ip", ""));
    }
    if (position.size() != 3 || orientation.size() != 3) {
        return fail("a calibration needs a position and an orientation of three numbers");
    }
    Tree pose;
    pose.put_child("position", numbers(position));
    // The command's "orientation" is stored as "ypr", beside "position" in the camera's pose.
    // put_child replaces an earlier pose as a whole.
    pose.put_child("ypr", numbers(orientation));
    camera->config.put_child("pose", pose);
    return OK;
}

} // namespace

std::string ptzCameraJson(const SimPtzCamera& camera)
{
    // writeValue() would take a configuration without members for a leaf and write an empty text
    // where an object is expected.
    if (camera.config.empty()) {
        return "{}";
    }
    std::ostringstream out;
    writeValue(out, "PTZCamera", camera.config);
    return out.str();
}

std::string ptzPositionJson(const SimPtzCamera& camera)
{
    return R"({"ptz_state":{"pan":)" + exactNumber(camera.pan) +
           ",\"tilt\":" + exactNumber(camera.tilt) + ",\"zoom\":" + exactNumber(camera.zoom) + "}}";
}

SimPtzAnswer answerPtzCommand(SimState& state, const std::string& id, const std::string& text)
{
    SimPtzAnswer answer;
    const bool flag = id == "getPTZControlEnabled" || id == "setPTZControlEnabled";
    static const std::set<std::string> table{"getCameras", "addCamera", "editCamera",
                                             "removeCamera", "addCameraCalibration"};
    // The two flag commands are answered whether or not cameras are simulated; the others need
    // ptzSimulated. Returning here leaves handled false, which tells the caller that the id was
    // not taken.
    if (!flag && !(state.ptzSimulated && (table.count(id) != 0 || isMove(id)))) {
        return answer;
    }
    Tree command;
    try {
        std::istringstream input(text);
        boost::property_tree::read_json(input, command);
    } catch (const boost::property_tree::ptree_error&) {
        // The router has read it already; a text it took is JSON.
    }
    // A command without parameters continues with an empty tree, so the lookups further on fall
    // back to their defaults.
    const Tree params = command.get_child("command.params", Tree());
    if (isMove(id)) {
        // answerMove() builds its own answer, with handled set and the state to push.
        return answerMove(state, id, params);
    }
    answer.handled = true;
    if (id == "getPTZControlEnabled") {
        answer.reply = std::string(R"({"reply":"OK","result":{"enabled":)") +
                       (state.ptzControlEnabled ? "true" : "false") + "}}";
    } else if (id == "setPTZControlEnabled") {
        // A missing or unreadable "enabled" keeps the present value.
        state.ptzControlEnabled = params.get<bool>("enabled", state.ptzControlEnabled);
        answer.reply = OK;
    } else {
        answer.reply = answerTable(state, id, params);
    }
    return answer;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
