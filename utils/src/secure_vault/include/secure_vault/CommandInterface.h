#pragma once

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace korvanta {
namespace json {

// A JSON command endpoint. Its commands arrive on the message board under
// "<prefix()><group()>:<command name>" with a std::shared_ptr<InOutParameters>
// as the value; the handler runs in the publisher's thread and has written
// reply and success when the publication returns.
class CommandInterface
{
public:
    struct InOutParameters
    {
        // Absent when the command came without parameters.
        boost::optional<boost::property_tree::ptree> parameters;
        // The JSON reply text the handler writes.
        std::string reply;
        bool success = false;
    };

    virtual std::string group() const = 0;
    virtual ~CommandInterface() = default;

    static std::string prefix() { return "JSON:"; }
};

} // namespace json
} // namespace korvanta
