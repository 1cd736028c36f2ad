// A rule's time window as JSON text from outside.

#include "FuzzSupport.h"

#include <rule_constraint/TimeConstraint.h>

#include <boost/property_tree/ptree.hpp>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::TimeConstraint window;
    try {
        window.from_json(korvanta::fuzz::text(data, size));
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0; // an invalid window
    }
    // A window read without "days" is not validated; written back it has
    // them, and the reader then validates it.
    try {
        window.validate();
    } catch (const std::runtime_error&) {
        return 0;
    }
    // A valid window writes and reads back as itself.
    korvanta::TimeConstraint again;
    again.from_json(window.to_json().str());
    KORVANTA_FUZZ_CHECK(again.enabled == window.enabled);
    KORVANTA_FUZZ_CHECK(!window.enabled ||
                        (again.days == window.days && again.intervalStart == window.intervalStart &&
                         again.intervalEnd == window.intervalEnd));
    return 0;
}
