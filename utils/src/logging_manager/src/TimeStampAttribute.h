#pragma once

// Private to the rotating-file sources: Boost.Log stays behind it.

#include <boost/log/attributes/attribute.hpp>

// The "TimeStamp" attribute of the common attributes: the local time of the
// record as a boost::posix_time::ptime, the value Boost.Log's local clock
// gives. Acquiring the value only reads the system clock; the conversion to
// local time happens when a sink or filter reads the value. The log lines
// never read it, so records pay no local-time conversion (and no time-zone
// lock) unless something outside the library asks for the time stamp.
class TimeStampAttribute : public boost::log::attribute
{
public:
    TimeStampAttribute();

private:
    class Impl;
};
