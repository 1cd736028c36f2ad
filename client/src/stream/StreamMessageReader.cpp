/*
 * Copies FlatBuffers stream messages into the program's own types, one function for point clouds
 * and one for tracked objects. A cloud is filled column by column with bulk copies, then joined
 * with its header. Tracked objects are read one at a time into a record that is inserted into a
 * set created empty. Optional fields go through two small helpers that replace a null pointer with
 * a default value.
 */
#include "stream/StreamMessageReader.h"

#include <stream/tavrix_stream_generated.h>

#include <stdexcept>
#include <string>

namespace tavrix_pipeline {

namespace kcl = korvanta::kcl;
namespace fbs = tavrix::stream;

namespace {

// Copies by stored size, not up to the first zero byte, so the result keeps embedded zeros and
// does not depend on the message buffer.
std::string text(const flatbuffers::String* value)
{
    return value ? std::string(value->data(), value->size()) : std::string();
}

// The reference points into the message buffer or at the static zero, so it must not be used after
// the buffer is gone.
const fbs::Vec3& orZero(const fbs::Vec3* value)
{
    static const fbs::Vec3 zero(0.f, 0.f, 0.f);
    return value ? *value : zero;
}

} // namespace

StreamCloud readPointCloud(const fbs::PointCloudMessage& message)
{
    const fbs::PointCloudPoints* points = message.points();
    const fbs::PointCloudHeader* source = message.header();
    if (points == nullptr || source == nullptr) {
        throw std::runtime_error("point cloud message without its points or header");
    }

    StreamCloud::storage_type columns;
    // Each column is sized once and filled in one copy, not value-initialised
    // first: growing it element by element would make the heap hand large
    // blocks back to the kernel and fault them in again. The wire's
    // little-endian Vec3 and float are the columns' own layout on this host.
    static_assert(FLATBUFFERS_LITTLEENDIAN, "stream values are copied as they lie");
    static_assert(sizeof(fbs::Vec3) == sizeof(StreamCloudPoint), "a point is three floats");
    static_assert(sizeof(float) == sizeof(StreamCloudIntensity), "an intensity is one float");
    if (const auto* positions = points->positions()) {
        // The count passed is in elements, not bytes: size() of a vector of Vec3 is the number of
        // points.
        columns.get<StreamCloudPoint>().assign_bytes(positions->Data(), positions->size());
    }
    if (const auto* intensities = points->intensities()) {
        columns.get<StreamCloudIntensity>().assign_bytes(intensities->Data(), intensities->size());
    }

    StreamCloudHeader header;
    // Rows come first: a cloud 480 high and 640 wide gets {480, 640} and needs 307200 points.
    header.get<kcl::Dim<2, 0>>()[0] = message.height();
    header.get<kcl::Dim<2, 0>>()[1] = message.width();
    header.get<kcl::SensorID>().value = text(source->sensor_id());
    header.get<kcl::Sequence>().value = source->sequence();
    header.get<kcl::TimeStamp>().value = source->timestamp();
    return StreamCloud(std::move(header), std::move(columns));
}

Trackables readTrackables(const fbs::TrackableListMessage& message)
{
    // The fresh maps have no other owner, so the constructor takes them over instead of copying
    // them.
    Trackables result(
        message.timestamp(), text(message.source()), std::make_shared<Trackables::FrameMap>(),
        std::make_shared<Trackables::TimeMap>(), std::make_shared<Trackables::StateMap>(),
        std::make_shared<Trackables::ClassificationMap>(),
        std::make_shared<Trackables::CameraMap>());
    const auto* trackables = message.trackables();
    // No list gives an empty set that still carries the message's time stamp and source.
    if (trackables == nullptr) {
        return result;
    }
    for (const fbs::TrackableMessage* t : *trackables) {
        const fbs::Vec3& position = orZero(t->position());
        const fbs::Vec3& velocity = orZero(t->velocity());
        const fbs::Vec3& acceleration = orZero(t->acceleration());
        const fbs::Vec3& centroid = orZero(t->centroid());
        const fbs::Vec3& size = orZero(t->size());
        const fbs::Vec3& anchor = orZero(t->anchor());
        // Twenty values matched by position alone: six vectors as x, y, z, then heading and its
        // rate. Swapping two of them would still compile.
        korvanta::core::StateValues values(
            position.x(), position.y(), position.z(), velocity.x(), velocity.y(), velocity.z(),
            acceleration.x(), acceleration.y(), acceleration.z(), centroid.x(), centroid.y(),
            centroid.z(), size.x(), size.y(), size.z(), anchor.x(), anchor.y(), anchor.z(),
            t->heading(), t->heading_rate());
        TrackableRecord record{
            korvanta::tavrix::CoordinateFrame(t->coordinate_frame()),
            kcl::TimeStamp{t->timestamp()},
            TrackableState(std::move(values),
                           kcl::Compound<kcl::SensorID>(kcl::SensorID{text(t->sensor_id())})),
            korvanta::tavrix::Classification(static_cast<std::uint64_t>(t->classification())),
            kcl::CameraID{text(t->camera_id())}};
        // The result is ignored on purpose of the rule for repeats: insert returns false and
        // leaves the first object in place.
        result.insert(korvanta::tavrix::TrackableID(t->id()), record);
    }
    return result;
}

} // namespace tavrix_pipeline
