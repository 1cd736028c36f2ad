#pragma once

#include <memory>
#include <ostream>
#include <string>

#include <boost/variant/static_visitor.hpp>

#include <core/Pose.h>

#include "camera_ptz/CameraType.h"

namespace korvanta {
namespace filter {
namespace detection {
class Zone;
} // namespace detection
} // namespace filter

namespace json {

/// Writes one value of a camera configuration as JSON onto the stream given
/// at construction; used with boost::apply_visitor. Texts are written
/// between quotes exactly as stored: nothing is escaped, because the custom
/// text arrives escaped already.
class ConfigOutput : public boost::static_visitor<void>
{
public:
    explicit ConfigOutput(std::ostream& out) : out_(out) {}

    void operator()(bool value) const;
    void operator()(const ptz_camera::CameraType& value) const;
    void operator()(const std::string& value) const;
    void operator()(const std::shared_ptr<filter::detection::Zone>& value) const;
    void operator()(const Pose& value) const;
    void operator()(double value) const;

private:
    std::ostream& out_;
};

} // namespace json
} // namespace korvanta
