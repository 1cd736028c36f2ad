#pragma once

#include <boost/property_tree/exceptions.hpp>

#include <functional>
#include <string>

namespace korvanta::test {

// The message of the property tree error that action throws, or "(no error)".
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const boost::property_tree::ptree_error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace korvanta::test
