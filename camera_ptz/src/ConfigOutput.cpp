/*
 * Writes one configuration value as JSON text, with boost::apply_visitor picking the overload for
 * the kind the variant holds. Zones and poses go on to fov2Json and pose2Json.
 */
#include "camera_ptz/ConfigOutput.h"

#include "StreamFormatGuard.h"
#include "camera_ptz/CameraJsonForms.h"

namespace korvanta {
namespace json {

void ConfigOutput::operator()(bool value) const
{
    const StreamFormatGuard format(out_);
    // The stream's boolalpha flag decides between 1 and true; if_counter_clockwise_rotation reads
    // both.
    out_ << value;
}

void ConfigOutput::operator()(const ptz_camera::CameraType& value) const
{
    out_ << '"' << ptz_camera::cameraApiTypeToString(value) << '"';
}

void ConfigOutput::operator()(const std::string& value) const { out_ << '"' << value << '"'; }

void ConfigOutput::operator()(const std::shared_ptr<filter::detection::Zone>& value) const
{
    fov2Json(out_, value);
}

void ConfigOutput::operator()(const Pose& value) const { pose2Json(out_, value); }

void ConfigOutput::operator()(double value) const
{
    const StreamFormatGuard format(out_);
    out_ << value;
}

} // namespace json
} // namespace korvanta
