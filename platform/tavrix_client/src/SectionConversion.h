#pragma once

#include "tavrix_client/state/SectionInfo.h"

#include "tavrix_service.pb.h"

#include <string>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// The OutputFormat texts "none", "protobuf", "xml", "json", "ndjson".
/// Each returns false for a value that has no counterpart.
bool outputFormatText(int format, std::string& text);
bool outputFormatValue(const std::string& text, protobuf::OutputFormat& format);

/// A sensor record of the sensor-location section; false (with `error`) for
/// an orientation in units other than degrees or radians.
bool toSensorInfo(const protobuf::SettingsSectionResponse::Sensor& sensor,
                  state::SectionInfo<0>& info, std::string& error);

/// The unit quaternion of a yaw (about z), pitch (about y), roll (about x)
/// rotation applied in that order, angles in radians.
state::SectionInfo<0>::Quaternion quaternionFromYawPitchRoll(double yaw, double pitch, double roll);

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
