// The Boost.Log attributes that records of the rotating files carry, as
// sinks outside the library see them: severity, channel, message and the
// common attributes, with the time stamp in local time.

#include <logging_manager/BoostLogSink.h>
#include <logging_manager/LogLevel.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace logging = boost::log;
using boost::posix_time::ptime;

// A copy of what one record carried. The initial values match the defaults used in consume, so a
// missing attribute fails a check instead of throwing.
struct Seen
{
    std::string message;
    std::string channel;
    LogLevel severity = LogLevel::notset;
    ptime stamp;
    bool lineId = false;
    bool processId = false;
    bool threadId = false;
};

// With synchronized_feeding the frontend lets one thread at a time into consume. The mutex covers
// the test's own access to the records.
class RecordingBackend
    : public logging::sinks::basic_sink_backend<logging::sinks::synchronized_feeding>
{
public:
    void consume(const logging::record_view& record)
    {
        Seen seen;
        const auto& values = record.attribute_values();
        seen.message = logging::extract_or_default<std::string>("Message", values, std::string());
        seen.channel = logging::extract_or_default<std::string>("Channel", values, std::string());
        // The default is also used when the attribute has another type, so this finds the severity
        // only if it was attached as a LogLevel.
        seen.severity = logging::extract_or_default<LogLevel>("Severity", values, LogLevel::notset);
        seen.stamp = logging::extract_or_default<ptime>("TimeStamp", values, ptime());
        // For these three only presence is noted, as their values differ from run to run.
        seen.lineId = values.count("LineID") != 0;
        seen.processId = values.count("ProcessID") != 0;
        seen.threadId = values.count("ThreadID") != 0;
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(seen);
    }

    std::mutex lock;
    std::vector<Seen> records;
};

// Sets the process's time zone for the life of the object.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Remembers whether TZ existed at all, since an unset variable and an empty one are not
        // the same to the C library.
        hadOld = old != nullptr;
        if (hadOld) {
            // Copied into a string because the setenv below may invalidate the pointer from
            // getenv.
            previous = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; the destructor does the same after restoring it.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld = false;
    std::string previous;
};

} // namespace

// A zone 5 h 30 min east of UTC tells local time from UTC: the time stamp is
// the local time of the record.
TEST(RecordAttributesTest, RecordsCarryTheCommonAttributesWithALocalTimeStamp)
{
    // POSIX zone texts count west as positive, so -5:30 means UTC plus 5 h 30 min.
    const ScopedTimeZone zone("KVT-5:30");
    auto backend = boost::make_shared<RecordingBackend>();
    auto frontend = boost::make_shared<logging::sinks::synchronous_sink<RecordingBackend>>(backend);
    // The logging core offers records to every registered sink, so the filter keeps other channels
    // out of the count below.
    frontend->set_filter([](const logging::attribute_value_set& values) {
        return logging::extract_or_default<std::string>("Channel", values, std::string()) ==
               "AttributesTest";
    });
    // Must be registered before the records are made, as the core does not deliver earlier ones
    // later.
    logging::core::get()->add_sink(frontend);

    BoostLogSink sink;
    sink.setLoggingChannel("AttributesTest");
    sink.addSink(); // no file: only the channel and the attributes
    // Both stamps must fall between before and after. They come from the clock when the record is
    // made, not from the 2019 time text, which ends up in the message only.
    const ptime before = boost::posix_time::microsec_clock::local_time();
    sink.sink("2019-05-14 08:30:00", "warn", "Attr: one");
    sink.sink("2019-05-14 08:30:01", "error", "Attr: two");
    const ptime after = boost::posix_time::microsec_clock::local_time();
    // The core is process-wide and would go on feeding this backend in later tests.
    logging::core::get()->remove_sink(frontend);

    std::lock_guard<std::mutex> guard(backend->lock);
    ASSERT_EQ(backend->records.size(), 2u);
    const Seen& first = backend->records[0];
    EXPECT_EQ(first.message, "2019-05-14 08:30:00 [warn] Attr: one");
    EXPECT_EQ(first.channel, "AttributesTest");
    EXPECT_EQ(first.severity, LogLevel::warn);
    EXPECT_TRUE(first.lineId);
    EXPECT_TRUE(first.processId);
    EXPECT_TRUE(first.threadId);
    EXPECT_EQ(backend->records[1].message, "2019-05-14 08:30:01 [error] Attr: two");
    EXPECT_EQ(backend->records[1].severity, LogLevel::error);
    for (const Seen& seen : backend->records) {
        EXPECT_LE(before, seen.stamp) << seen.stamp;
        EXPECT_LE(seen.stamp, after) << seen.stamp;
    }
    // Confirms that the zone was really in effect; were local time equal to UTC, the stamp checks
    // above could not tell them apart. The expected offset is 19800 seconds, and the tolerance of
    // 5 covers the time since before was taken.
    const boost::posix_time::time_duration offset =
        before - boost::posix_time::microsec_clock::universal_time();
    EXPECT_NEAR(offset.total_seconds(), 5 * 3600 + 30 * 60, 5);
}
