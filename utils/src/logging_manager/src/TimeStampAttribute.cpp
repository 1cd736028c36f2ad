/*
 * Supplies a Boost.Log attribute whose value is the moment it was acquired. Each get_value call
 * wraps a clock reading in a new LocalTimeValue, and dispatch turns that into a local ptime only
 * for a reader that asks for one.
 */
#include "TimeStampAttribute.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/attribute_value.hpp>
#include <boost/log/utility/type_dispatch/type_dispatcher.hpp>
#include <boost/type_index.hpp>

#include <chrono>
#include <cstdint>

namespace {

using boost::posix_time::ptime;

// The time stamp of one record, kept as the system clock's reading.
class LocalTimeValue : public boost::log::attribute_value::impl
{
public:
    explicit LocalTimeValue(std::chrono::system_clock::time_point time) : time_(time) {}

    bool dispatch(boost::log::type_dispatcher& dispatcher) override
    {
        // An empty callback means that the reader does not take a ptime; false tells it so, and no
        // conversion is done.
        boost::log::type_dispatcher::callback<ptime> callback = dispatcher.get_callback<ptime>();
        if (callback) {
            callback(local());
            return true;
        }
        return false;
    }

    boost::typeindex::type_index get_type() const override
    {
        return boost::typeindex::type_id<ptime>();
    }

private:
    // As the local clock computes it: the whole seconds converted to local
    // time, then the microseconds added.
    ptime local() const
    {
        const std::int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(time_.time_since_epoch()).count();
        std::int64_t seconds = micros / 1000000;
        std::int64_t fraction = micros % 1000000;
        // Division truncates towards zero, so times before 1970 leave a negative remainder:
        // -1500000 microseconds give -1 and -500000, corrected here to -2 and 500000.
        if (fraction < 0) {
            fraction += 1000000;
            --seconds;
        }
        const ptime utc = boost::posix_time::from_time_t(static_cast<std::time_t>(seconds)) +
                          boost::posix_time::microseconds(fraction);
        return boost::date_time::c_local_adjustor<ptime>::utc_to_local(utc);
    }

    std::chrono::system_clock::time_point time_;
};

} // namespace

class TimeStampAttribute::Impl : public boost::log::attribute::impl
{
public:
    boost::log::attribute_value get_value() override
    {
        // The attribute_value takes over the raw pointer and frees the object with its last
        // reference.
        return boost::log::attribute_value(new LocalTimeValue(std::chrono::system_clock::now()));
    }
};

TimeStampAttribute::TimeStampAttribute() : boost::log::attribute(new Impl()) {}
