#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include <core/Connection.h>
#include <core/Signal.h>

#include "tcp_server/Producer.h"

namespace korvanta {
namespace intercoms {
namespace json {

/// Writes property trees as JSON text and produces the bytes.
/// One line without indentation, followed by a line end; every value is written as a
/// string ("/" comes out as "\/").
/// A failure (a tree that JSON cannot represent, or a std::exception thrown by an output
/// slot) is reported on the error signal and nothing is produced. No state between calls.
class PropertyTreeToJsonStream : public kcl::Producer<std::vector<std::uint8_t>>
{
public:
    using Tree = boost::property_tree::ptree;
    using ErrorSlot = std::function<void(std::string)>;

    PropertyTreeToJsonStream() = default;

    void slot(const Tree& tree);
    kcl::Connection connectError(const ErrorSlot& slot);
    /// Empties the error signal's slot list, then the output signal's.
    void disconnectAll();

private:
    kcl::Signal<std::string> error_;
};

} // namespace json
} // namespace intercoms
} // namespace korvanta
