/*
 * Builds the whole demonstration site in a SimState: lidars, zones, a counter line, rules,
 * recordings with their files, publishers and settings. fillDemoState runs the steps in order,
 * because the rules refer to the zone and line made before them and the recording files follow the
 * list of recordings. addLocationFromWorld can also be used alone; it turns a sensor's pose in the
 * world into the inverse transform that the location entry stores.
 */
#include "sim_server/SimDemoState.h"

#include "SimDemoSettings.h"
#include "SimZoneViolationLog.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;

namespace {

pb::QZone3D makeZone(const std::string& uuid, const std::string& name, pb::QZoneClass zoneClass,
                     float x, float y)
{
    pb::QZone3D zone;
    zone.set_uuid(uuid);
    zone.mutable_zone()->set_name(name);
    zone.mutable_zone()->set_type(pb::POLYGON);
    zone.set_z_min(0.0);
    zone.set_z_max(2.5);
    zone.set_zone_class(zoneClass);
    zone.set_enabled(true);
    auto* vertices = zone.mutable_polygon_3d()->mutable_vertices();
    // The corners are offsets from (x, y), in order around a rectangle of 4 by 3. The zone placed
    // at (-2, -2) therefore reaches from there to (2, 1).
    const float corners[4][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    for (const auto& corner : corners) {
        auto* vertex = vertices->add_vertices();
        vertex->set_x(x + corner[0]);
        vertex->set_y(y + corner[1]);
    }
    return zone;
}

// Name and host are derived from the index once and used for both the location entry and the
// sensor state, so the two records of one lidar agree.
void addLidar(SimState& state, int index, int count)
{
    const demo_site::Lidar place = demo_site::lidar(index, count);
    const std::string name = demo_site::lidarName(index);
    const std::string host = demo_site::lidarHost(index);
    addLocationFromWorld(state.sensorLocation, name, host, "Lidar", place.x, place.y, place.z,
                         place.yaw);

    pb::SensorState sensorState;
    sensorState.set_connection(pb::SensorState::CONNECTED);
    sensorState.set_sensor_type(pb::SensorState::LIDAR_PHYSICAL_HD);
    sensorState.set_sensor_name(name);
    sensorState.set_sensor_ip(host);
    sensorState.set_sensor_host(host);
    sensorState.set_sensor_model("HD-32");
    sensorState.mutable_sensor_health()->set_temperature(41.5);
    sensorState.mutable_sensor_health()->set_frame_rate(10.0);
    state.sensorStates.push_back(sensorState);
}

// Every listed recording can be downloaded: a few chunks of made-up bytes
// under the name the list gives, so that a download shows progress.
void addRecordingFiles(SimState& state)
{
    // The target is 307200 bytes, and the text line at the start counts towards it.
    constexpr std::size_t SIZE = 300 * 1024;
    for (const std::string& name : state.recordings) {
        std::string content = "simulated recording " + name + "\n";
        std::uint32_t seed = 2166136261u;
        // The seed is computed from the name alone, so a recording has the same bytes on every
        // run, and a repeated download can be compared with the first.
        for (char c : name) {
            seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        content.reserve(SIZE);
        while (content.size() < SIZE) {
            // Unsigned arithmetic wraps around by definition, which this sequence relies on. The
            // byte is taken from the top of the value, since the low bits of such a generator
            // repeat after a short cycle.
            seed = seed * 1664525u + 1013904223u;
            content.push_back(static_cast<char>(seed >> 24));
        }
        // The key pairs the file type with the name, so the same name could also exist under
        // another type.
        state.files[{pb::RECORDING_BREC_FILE, name}] = std::move(content);
    }
}

// Every rule starts out bound to a zone and with its time constraint switched off; callers
// override what differs.
SimRule makeRule(const std::string& type, const std::string& name, int order,
                 const std::string& zoneId)
{
    SimRule rule;
    rule.type = type;
    rule.name = name;
    rule.order = order;
    rule.source = "Zone";
    rule.zoneId = zoneId;
    rule.timeConstraint.put("enabled", "false");
    return rule;
}

// A rule of each kind but stitching, two of them PTZ rules to reorder, and
// tracking parameters that differ from what the rule screens show before the
// server answers.
void addRules(SimState& state, const std::string& gate, const std::string& line)
{
    SimRule record = makeRule("Recording", "Record_Gate", 0, gate);
    SimRule follow = makeRule("PtzCamera", "Follow_Gate", 0, gate);
    follow.trackType = 644;
    follow.trackStart = 1;
    follow.trackStop = 2;
    SimRule nightly = makeRule("PtzCamera", "Follow_Gate_Night", 1, gate);
    nightly.trackType = 388;
    nightly.trackStart = 1;
    nightly.trackStop = 3;
    nightly.timeConstraint.put("enabled", "true");
    nightly.timeConstraint.put("intervalStart", "1200");
    nightly.timeConstraint.put("intervalEnd", "1439");
    const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
    for (const char* day : days) {
        nightly.timeConstraint.put(std::string("days.") + day, "true");
    }
    SimRule notify = makeRule("NetworkAction", "Notify_Entrance", 0, line);
    // makeRule has set the source to "Zone". For this rule the id it was given is the name of a
    // counter line, so the source has to change with it.
    notify.source = "CounterLine";
    notify.trackType = 900;
    notify.entryUrls = {"http://10.0.0.20/entered"};
    notify.exitUrls = {"https://10.0.0.20/left"};
    state.rules = {record, follow, nightly, notify};

    state.ptzTimeSwitching = true;
    state.timingBufferSize = 3;
    state.timingInterval = 30;
    state.stitchingDistance = 2.5;
    state.stitchingDeadTime = 600;
    state.stitchingAddDeadObjects = true;
    state.stitchingClassType = 644;
}

} // namespace

// Appends an entry whose transform leads from the world to the sensor, while the arguments give
// the sensor's pose in the world.
void addLocationFromWorld(pb::SettingsSectionResponse::SensorLocation& locations,
                          const std::string& name, const std::string& host,
                          const std::string& sensorType, float x, float y, float z, float yaw)
{
    auto* entry = locations.add_sensor();
    entry->set_name(name);
    entry->set_host(host);
    entry->set_sensor_type(sensorType);
    auto* transform = entry->mutable_transform();
    transform->set_from_name("world");
    transform->set_to_name(name);
    auto* orientation = transform->mutable_euler_ypr();
    orientation->set_units("radians");
    // The inverse of the pose: turned back by its yaw, and its position
    // turned back and negated.
    const float c = std::cos(-yaw);
    // With x = 2, y = 0 and a yaw of a quarter turn, c is 0 and s is -1, which gives the position
    // (0, 2): the world origin lies to the left of the sensor. Only yaw is turned, so z just
    // changes its sign.
    const float s = std::sin(-yaw);
    orientation->set_yaw(-yaw);
    entry->mutable_position()->set_x(-(c * x - s * y));
    entry->mutable_position()->set_y(-(s * x + c * y));
    entry->mutable_position()->set_z(-z);
}

// Expects a fresh state. Zones, lines, rules and recordings are assigned, but lidars and
// publishers are appended, so a second call would list those twice. A lidarCount of zero or less
// adds no lidar.
void fillDemoState(SimState& state, int lidarCount)
{
    state.serverState.set_mode(pb::LIVE);
    state.serverState.set_is_capturing(true);
    state.serverState.set_settings_file("demo_site.xml");

    for (int i = 0; i < lidarCount; ++i) {
        addLidar(state, i, lidarCount);
    }

    state.zones[pb::EVENT] = {
        makeZone("3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c", "Gate", pb::EVENT, -2, -2)};
    state.zones[pb::EXCLUSION] = {
        makeZone("7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d", "Tree", pb::EXCLUSION, 6, 4)};
    state.zones[pb::INCLUSION] = {
        makeZone("c0ffee00-1234-4abc-9def-0123456789ab", "Yard", pb::INCLUSION, -10, -10)};

    // One counter line across the site, its arrow on the default side.
    SimCounterLine entrance;
    entrance.name = "Entrance";
    entrance.points = {{-4.0, 6.0}, {4.0, 6.0}};
    entrance.point0 = {0.0, 1.0};
    entrance.point1 = {0.0, 5.0};
    state.counterLines = {entrance};
    // Runs after the zones and the line exist: the rules refer to the gate by its uuid and to the
    // line by its name, and front() needs a zone in the list.
    addRules(state, state.zones[pb::EVENT].front().uuid(), entrance.name);

    state.recordings = {"2026-12-01_morning.brec", "2026-12-02_night.brec"};
    // Goes through state.recordings, so it has to follow the assignment above; otherwise no file
    // would be made.
    addRecordingFiles(state);
    // Under the name the client asks for.
    state.files[{pb::ZONE_VIOLATION_LOG, "zoneViolationLogs"}] = demoZoneViolationLogArchive();
    state.recordingParams.set_record_path("/var/lib/tavrix/recordings");
    state.recordingParams.set_compression_level(1);

    // The six streams the client's publishing screen lists, each with
    // values other than the screen's defaults, so that the server's values
    // can be told from them when they arrive.
    struct DemoPublisher
    {
        const char* name;
        pb::OutputFormat format;
        int port;
        bool addDataSize;
        bool networkByteOrder;
    };
    const DemoPublisher demoPublishers[] = {
        {"TAVRIX1_OBJECT_LIST", pb::XML, 17271, true, false},
        {"MORLIN_OBJECT_LIST", pb::NDJSON, 17261, false, true},
        {"TAVRIX1_STATE", pb::PROTOBUF, 17278, true, true},
        {"SENSOR_HEALTH_STATE", pb::NONE, 17268, false, true},
        {"TAVRIX1_ZONE_LIST", pb::XML, 17272, true, false},
        {"MORLIN_COUNTER_LINE_OBJECT_LIST", pb::NDJSON, 17273, false, true},
    };
    for (const DemoPublisher& demo : demoPublishers) {
        auto* publisher = state.publishers.add_publisher();
        publisher->set_name(demo.name);
        publisher->set_format(demo.format);
        publisher->set_port(demo.port);
        publisher->set_add_data_size(demo.addDataSize);
        publisher->set_network_byte_order(demo.networkByteOrder);
    }
    // The frequency is one value for the whole list of publishers, not one for each stream.
    state.publishers.set_frequency(10.0f);

    state.templates = {"single_lidar", "two_lidars"};
    fillDemoSettings(state);
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
