#pragma once

#include "stream/StreamCloud.h"
#include "stream/Trackables.h"

namespace tavrix {
namespace stream {
struct PointCloudMessage;
struct TrackableListMessage;
} // namespace stream
} // namespace tavrix

namespace tavrix_pipeline {

// Builds the results of verified stream messages.

// Throws std::runtime_error for a cloud without its points or header table,
// kcl::MismatchedSlices when the intensity count differs from the point count
// and kcl::InvalidOrganized when width × height is not the point count.
StreamCloud readPointCloud(const tavrix::stream::PointCloudMessage& message);

// A missing Vec3 reads as zeros, a missing text as empty; a repeated track id
// keeps its first object.
Trackables readTrackables(const tavrix::stream::TrackableListMessage& message);

} // namespace tavrix_pipeline
