#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Settings trees as the Settings procedure carries them: bytes by
/// SettingsFormat (1 XML, 2 JSON). Both throw std::runtime_error with a
/// reason: for another format, for text that does not parse or nests too
/// deeply, and for a tree the format cannot hold. Stateless: callable from
/// any thread. The simulated server speaks the procedure with these too.
boost::property_tree::ptree readSettings(const std::string& bytes, int format);
std::string writeSettings(const boost::property_tree::ptree& tree, int format);

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
