#include "sim_server/SimDemoState.h"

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
    const float corners[4][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    for (const auto& corner : corners) {
        auto* vertex = vertices->add_vertices();
        vertex->set_x(x + corner[0]);
        vertex->set_y(y + corner[1]);
    }
    return zone;
}

void addLidar(SimState& state, const std::string& name, const std::string& ip, float x, float yaw)
{
    auto* sensor = state.sensorLocation.add_sensor();
    sensor->set_name(name);
    sensor->set_host(ip);
    sensor->mutable_position()->set_x(x);
    sensor->mutable_position()->set_y(0.0f);
    sensor->mutable_position()->set_z(3.0f);
    sensor->mutable_transform()->set_from_name("world");
    sensor->mutable_transform()->set_to_name(name);
    auto* orientation = sensor->mutable_transform()->mutable_euler_ypr();
    orientation->set_units("degrees");
    orientation->set_yaw(yaw);
    sensor->set_sensor_type("Lidar");

    pb::SensorState sensorState;
    sensorState.set_connection(pb::SensorState::CONNECTED);
    sensorState.set_sensor_type(pb::SensorState::LIDAR_PHYSICAL_HD);
    sensorState.set_sensor_name(name);
    sensorState.set_sensor_ip(ip);
    sensorState.set_sensor_host(ip);
    sensorState.set_sensor_model("HD-32");
    sensorState.mutable_sensor_health()->set_temperature(41.5);
    sensorState.mutable_sensor_health()->set_frame_rate(10.0);
    state.sensorStates.push_back(sensorState);
}

// Every listed recording can be downloaded: a few chunks of made-up bytes
// under the name the list gives, so that a download shows progress.
void addRecordingFiles(SimState& state)
{
    constexpr std::size_t SIZE = 300 * 1024;
    for (const std::string& name : state.recordings) {
        std::string content = "simulated recording " + name + "\n";
        std::uint32_t seed = 2166136261u;
        for (char c : name) {
            seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        content.reserve(SIZE);
        while (content.size() < SIZE) {
            seed = seed * 1664525u + 1013904223u;
            content.push_back(static_cast<char>(seed >> 24));
        }
        state.files[{pb::RECORDING_BREC_FILE, name}] = std::move(content);
    }
}

} // namespace

void fillDemoState(SimState& state)
{
    state.serverState.set_mode(pb::LIVE);
    state.serverState.set_is_capturing(true);
    state.serverState.set_settings_file("demo_site.xml");

    addLidar(state, "lidar_north", "192.168.10.11", -5.0f, 0.0f);
    addLidar(state, "lidar_south", "192.168.10.12", 5.0f, 180.0f);

    state.zones[pb::EVENT] = {
        makeZone("3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c", "Gate", pb::EVENT, -2, -2)};
    state.zones[pb::EXCLUSION] = {
        makeZone("7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d", "Tree", pb::EXCLUSION, 6, 4)};
    state.zones[pb::INCLUSION] = {
        makeZone("c0ffee00-1234-4abc-9def-0123456789ab", "Yard", pb::INCLUSION, -10, -10)};

    state.recordings = {"2026-12-01_morning.brec", "2026-12-02_night.brec"};
    addRecordingFiles(state);
    state.recordingParams.set_record_path("/var/lib/tavrix/recordings");
    state.recordingParams.set_compression_level(1);

    auto* publisher = state.publishers.add_publisher();
    publisher->set_name("objects");
    publisher->set_format(pb::JSON);
    publisher->set_port(17180);
    publisher->set_add_data_size(true);
    publisher = state.publishers.add_publisher();
    publisher->set_name("zones");
    publisher->set_format(pb::PROTOBUF);
    publisher->set_port(17181);
    state.publishers.set_frequency(10.0f);

    state.templates = {"single_lidar", "two_lidars"};
    state.settings.put("Server.Name", "Demo site");
    state.settings.put("Server.FrameRate", "10");
    state.settings.put("Tracking.MaxObjects", "200");
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
