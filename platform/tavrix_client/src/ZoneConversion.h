#pragma once

#include "tavrix_client/ZonesMap.h"

#include "zone_3d.pb.h"

class Logger;

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// The server's zone array as zones of the zone model: each entry is
/// Zone3dTavrix(Polygon(name, vertices), z_min, z_max, uuid) with its enabled
/// flag and sensor set. A uuid that does not parse means no zone: it is
/// skipped with a warning line.
ZonesMap toZonesMap(const protobuf::QZone3DArray& zones, const Logger& logger);

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
