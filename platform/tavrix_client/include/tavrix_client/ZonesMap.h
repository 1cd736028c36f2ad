#pragma once

#include <boost/uuid/uuid.hpp>

#include <map>
#include <memory>

namespace korvanta {
namespace filter {
namespace detection {
class Zone3dTavrix;
} // namespace detection
} // namespace filter

namespace tavrix {
namespace grpc_client {

/// The server's zones of one class by uuid.
using ZonesMap = std::map<boost::uuids::uuid, std::shared_ptr<filter::detection::Zone3dTavrix>>;

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
