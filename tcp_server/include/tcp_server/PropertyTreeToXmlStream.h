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
namespace xml {

/// Writes property trees as XML text and produces the bytes.
/// An XML declaration naming "utf-8", then the elements indented by four spaces.
/// A failure (a tree that XML cannot represent, or a std::exception thrown by an output
/// slot) is reported on the error signal and nothing is produced. No state between calls.
class PropertyTreeToXmlStream : public kcl::Producer<std::vector<std::uint8_t>>
{
public:
    using Tree = boost::property_tree::ptree;
    using ErrorSlot = std::function<void(std::string)>;

    PropertyTreeToXmlStream() = default;

    void slot(const Tree& tree);
    kcl::Connection connectError(const ErrorSlot& slot);
    /// Empties the error signal's slot list, then the output signal's.
    void disconnectAll();

private:
    kcl::Signal<std::string> error_;
};

} // namespace xml
} // namespace intercoms
} // namespace korvanta
