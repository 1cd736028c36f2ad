/*
 * Computes the simulated scene for a given tick: one point cloud per lidar and one list of moving
 * objects. Everything is a function of the options, the tick and the sensor or object index, with
 * random numbers drawn from a generator local to each call. No state passes from one call to the
 * next, so ticks can be skipped, repeated or computed on several threads and still give the same
 * scene. Fixed objects in the options take the place of the generated ones.
 */
#include "sim_stream/SceneGenerator.h"

#include <tavrix_types/Classification.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tavrix_sim {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state advances by a constant and the rest only mixes the copy in z. Unsigned overflow
    // wraps by definition, and the sequence depends on it.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high).
    float uniform(float low, float high)
    {
        // Keeps the top 24 bits, which a float holds exactly, and scales them to a fraction below
        // 1. From 2 to 12, a draw of 2^23 gives 2 + 10 * 0.5 = 7.
        return low + (high - low) * static_cast<float>(next() >> 40) / float(1u << 24);
    }

private:
    std::uint64_t state_;
};

constexpr float PI = 3.14159265358979f;
constexpr float LIMIT = 15.f;

} // namespace

// Named lidars take precedence: sensors counts only when the list is empty.
int SceneGenerator::cloudCount() const
{
    return options_.lidars.empty() ? options_.sensors : static_cast<int>(options_.lidars.size());
}

SimCloud SceneGenerator::cloud(int sensor, std::int64_t tick) const
{
    // Seed, sensor and tick each get their own multiplier, so that neighbouring sensors and ticks
    // start from different states.
    Random random(options_.seed * 1000003u + static_cast<std::uint64_t>(sensor) * 7919u +
                  static_cast<std::uint64_t>(tick) * 104729u);
    SimCloud cloud;
    const bool named = sensor >= 0 && sensor < static_cast<int>(options_.lidars.size());
    cloud.sensorId = named ? options_.lidars[sensor].name : "sim-lidar-" + std::to_string(sensor);
    cloud.sequence = tick;
    cloud.timestamp = tick * options_.periodNs;
    cloud.height = options_.rows;
    cloud.width = options_.columns;
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t count = static_cast<std::size_t>(options_.rows) * options_.columns;
    cloud.positions.reserve(count);
    cloud.intensities.reserve(count);
    // Unnamed sensors stand on a 3 by 3 grid with a spacing of 10. Sensor 5 has 5 % 3 = 2 and 5 /
    // 3 = 1, which gives x = 10 and y = 0; sensor 9 is back on the place of sensor 0.
    const float originX =
        named ? options_.lidars[sensor].x : -10.f + 20.f * float(sensor % 3) / 2.f;
    const float originY =
        named ? options_.lidars[sensor].y : -10.f + 20.f * float((sensor / 3) % 3) / 2.f;
    // A named lidar stands where its site puts it: its points are not clamped.
    const float limit = named ? std::numeric_limits<float>::max() : LIMIT;
    // Points are stored row by row, with one intensity for each position. Range is drawn before
    // intensity; swapping the draws would change every cloud for a given seed.
    for (int row = 0; row < options_.rows; ++row) {
        // Rows spread evenly from -15 to +15 degrees. A single row gets -15, as std::max keeps the
        // divisor from being zero.
        const float elevation =
            (-15.f + 30.f * float(row) / float(std::max(1, options_.rows - 1))) * PI / 180.f;
        for (int column = 0; column < options_.columns; ++column) {
            // Dividing by columns, not columns - 1, keeps the last column from repeating the
            // first: 4 columns give 0, 90, 180 and 270 degrees.
            const float azimuth = 2.f * PI * float(column) / float(options_.columns);
            const float range = random.uniform(options_.minRange, options_.maxRange);
            const float flat = range * std::cos(elevation);
            const float x = std::clamp(originX + flat * std::cos(azimuth), -limit, limit);
            const float y = std::clamp(originY + flat * std::sin(azimuth), -limit, limit);
            // Height is clamped for named lidars too.
            const float z = std::clamp(1.8f + range * std::sin(elevation), -LIMIT, LIMIT);
            cloud.positions.push_back({x, y, z});
            cloud.intensities.push_back(random.uniform(0.f, 255.f));
        }
    }
    return cloud;
}

SimTrackableList SceneGenerator::trackables(std::int64_t tick) const
{
    SimTrackableList list;
    list.timestamp = tick * options_.periodNs;
    list.source = "sim-tracker";
    if (!options_.fixedObjects.empty()) {
        // The configured objects are copied as they are; only their timestamp follows the tick.
        list.trackables = options_.fixedObjects;
        for (SimTrackable& object : list.trackables) {
            object.timestamp = list.timestamp;
        }
        return list;
    }
    // Nanoseconds to seconds: tick 10 with a period of 100000000 ns is 1 s.
    const float t = float(tick) * float(options_.periodNs) * 1e-9f;
    for (int i = 0; i < options_.objects; ++i) {
        // The tick is left out of this seed, so an object keeps its radius, speed and phase from
        // tick to tick and moves smoothly along its circle.
        Random random(options_.seed * 31u + static_cast<std::uint64_t>(i));
        const float radius = random.uniform(2.f, 12.f);
        const float speed = random.uniform(0.5f, 3.f);
        const float phase = random.uniform(0.f, 2.f * PI);
        // Speed over radius is the angular rate: 2 / 4 turns the object by 0.5 rad each second.
        const float angle = phase + speed / radius * t;
        SimTrackable object;
        object.id = 1000 + static_cast<std::uint64_t>(i);
        object.coordinateFrame = i % 2;
        object.sensorId =
            options_.lidars.empty()
                ? "sim-lidar-" + std::to_string(i % std::max(1, options_.sensors))
                : options_.lidars[static_cast<std::size_t>(i) % options_.lidars.size()].name;
        object.timestamp = list.timestamp;
        const float x = radius * std::cos(angle), y = radius * std::sin(angle);
        // The derivative of the position, so the velocity is tangent to the circle and heading
        // points the same way.
        const float vx = -speed * std::sin(angle), vy = speed * std::cos(angle);
        const float heading = angle + PI / 2.f;
        // In the order FrameEncoder::trackableMessage() reads: position, velocity, acceleration,
        // centroid, size, anchor, then heading and turn rate.
        object.values = {x, y,    0.f,  vx,   vy,   0.f, 0.f, 0.f, 0.f,     x,
                         y, 0.8f, 4.2f, 1.8f, 1.5f, 0.f, 0.f, 0.f, heading, speed / radius};
        // A vehicle, a person or a bicycle in turn, each with its
        // ancestors' bits as the class tree has them.
        using korvanta::tavrix::Classification;
        const Classification* const classes[] = {&Classification::vehicle, &Classification::person,
                                                 &Classification::bicycle};
        object.classification = classes[i % 3]->to_ulong();
        // Only even objects name a camera: object 4 gets "ptz-4", object 5 an empty string.
        object.cameraId = i % 2 == 0 ? "ptz-" + std::to_string(i) : std::string();
        list.trackables.push_back(object);
    }
    return list;
}

} // namespace tavrix_sim
