#include "logging_manager/BoostLogSink.h"

#include "BoostLogGlobal.h"
#include "ChannelTables.h"
#include "TimeStampAttribute.h"
#include "logging_manager/BoostLogChannelManager.h"
#include "logging_manager/Logger.h"

#include <boost/filesystem/path.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/detail/default_attribute_names.hpp>
#include <boost/log/keywords/auto_flush.hpp>
#include <boost/log/keywords/enable_final_rotation.hpp>
#include <boost/log/keywords/file_name.hpp>
#include <boost/log/keywords/max_files.hpp>
#include <boost/log/keywords/max_size.hpp>
#include <boost/log/keywords/min_free_space.hpp>
#include <boost/log/keywords/open_mode.hpp>
#include <boost/log/keywords/target.hpp>
#include <boost/log/keywords/time_based_rotation.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;

namespace {

using FileSink = sinks::synchronous_sink<sinks::text_file_backend>;

// Takes the place of Boost.Log's fallback sink, which would print every
// record that no file accepts on std::clog, doubling the console output.
class DiscardBackend : public sinks::basic_sink_backend<sinks::synchronized_feeding>
{
public:
    void consume(const logging::record_view&) {}
};

struct FileSinks
{
    std::mutex lock;
    // Boost.Log's own handle on its core is a static object, destroyed at
    // exit before the manager's exit handler flushes the files; this one
    // keeps the core alive for that and for threads still logging.
    boost::shared_ptr<logging::core> core;
    std::map<std::string, boost::shared_ptr<FileSink>> byFileName;
    boost::shared_ptr<sinks::synchronous_sink<DiscardBackend>> discard;
};

// Boost.Log's rotation_at_time_interval, checked for every record: the
// interval counts from the first record, then from each rotation it asked
// for, in whole seconds of UTC. Boost's own predicate turns the clock into a
// calendar time for each check (gmtime_r, under the C library's time-zone
// lock), which cost more than the rest of the record's way to its sink; the
// seconds alone are what it compares. The sink calls it under its own lock.
class RotationInterval
{
public:
    explicit RotationInterval(int hours) : interval_(std::int64_t(hours) * 3600) {}

    bool operator()() const
    {
        const std::int64_t now = std::time(nullptr);
        if (!started_) {
            started_ = true;
            previous_ = now;
            return false;
        }
        if (now - previous_ < interval_) {
            return false;
        }
        previous_ = now;
        return true;
    }

private:
    std::int64_t interval_;
    mutable std::int64_t previous_ = 0;
    mutable bool started_ = false;
};

// Never destroyed, like the Boost.Log core that holds the same sinks.
FileSinks& fileSinks()
{
    static FileSinks* const instance = new FileSinks();
    return *instance;
}

// Boost.Log's common attributes (line number, time stamp, process and thread
// identifiers), as add_common_attributes registers them, except that the time
// stamp is converted to local time only when read. An attribute already
// registered under a name is kept.
void addCommonAttributes()
{
    namespace names = logging::aux::default_attribute_names;
    const auto core = logging::core::get();
    core->add_global_attribute(names::line_id(), logging::attributes::counter<unsigned int>(1));
    core->add_global_attribute(names::timestamp(), TimeStampAttribute());
    core->add_global_attribute(names::process_id(), logging::attributes::current_process_id());
    core->add_global_attribute(names::thread_id(), logging::attributes::current_thread_id());
}

// Boost.Log prints the records on std::clog while its core has no sink at
// all. A sink that accepts nothing stands in until the first file sink is
// registered; then it goes, so that records do not pay for its filter.
void updateDiscardSink()
{
    FileSinks& registry = fileSinks();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (registry.byFileName.empty()) {
        if (!registry.discard) {
            registry.discard = boost::make_shared<sinks::synchronous_sink<DiscardBackend>>();
            registry.discard->set_filter([](const logging::attribute_value_set&) { return false; });
            registry.core->add_sink(registry.discard);
        }
    } else if (registry.discard) {
        registry.core->remove_sink(registry.discard);
        registry.discard.reset();
    }
}

} // namespace

BoostLogSink::BoostLogSink()
    : outputStrategy_(std::make_unique<OstreamSinkStrategyRolling>())
    , rolling_(static_cast<OstreamSinkStrategyRolling*>(outputStrategy_.get()))
{
    // The defaults are members declared after these fields: assign them here,
    // once they are built.
    fileName_ = defaultFileName;
    channel_ = defaultChannel;
    fileLevel_ = defaultLevel;
    openMode_ = defaultOpenMode;
    rotationHours_ = defaultRotationHours;
    fileOutput_ = defaultFileOutput;
    maxFiles_ = defaultMaxFiles;
    maxSize_ = defaultMaxSize;
    minFree_ = defaultMinFree;
}

BoostLogSink::~BoostLogSink() = default;

void BoostLogSink::setLoggingFileName(const std::string& name) { fileName_ = name; }
void BoostLogSink::setLoggingChannel(const std::string& name) { channel_ = name; }
void BoostLogSink::setLoggingFileLogLevel(const LogLevel& level) { fileLevel_ = level; }
void BoostLogSink::setLoggingFileOpenMode(const std::ios_base::openmode& mode) { openMode_ = mode; }
void BoostLogSink::setLoggingFileRotationTimeHours(const int& hours) { rotationHours_ = hours; }
void BoostLogSink::setLoggingFileOutput(const bool& output) { fileOutput_ = output; }
void BoostLogSink::setLoggingFileMaxCount(const int& count) { maxFiles_ = count; }
void BoostLogSink::setMaxLogFileSize(const std::uint64_t& size) { maxSize_ = size; }
void BoostLogSink::setMinSizeLeft(const std::uint64_t& size) { minFree_ = size; }

std::string BoostLogSink::getChannelName() { return channel_; }

void BoostLogSink::getTargetFileAndDir(const std::string& filePath, std::string& pattern,
                                       std::string& folder)
{
    const boost::filesystem::path path(filePath);
    const std::string stemAndSuffix =
        path.stem().string() + fileNameSuffix + path.extension().string();
    if (path.has_parent_path()) {
        folder = path.parent_path().string();
        pattern = folder + "/" + stemAndSuffix;
    } else {
        // A bare file name: the files live in the working folder (not in the
        // root folder, where a leading "/" would put them).
        folder = ".";
        pattern = stemAndSuffix;
    }
}

void BoostLogSink::addSink()
{
    {
        std::lock_guard<std::mutex> guard(fileSinks().lock);
        if (!fileSinks().core) {
            fileSinks().core = logging::core::get();
        }
    }
    if (fileOutput_ && fileName_ != defaultFileName) {
        const bool fileHasSink = BoostLogChannelManager::checkFileLogExist(fileName_);
        BoostLogChannelManager::addChannel(fileName_, channel_);
        BoostLogChannelManager::addChannelLogLevel(channel_, fileLevel_);
        if (!fileHasSink) {
            std::string pattern;
            std::string folder;
            getTargetFileAndDir(fileName_, pattern, folder);

            auto backend = boost::make_shared<sinks::text_file_backend>(
                keywords::file_name = pattern, keywords::open_mode = openMode_,
                keywords::auto_flush = true, keywords::enable_final_rotation = true,
                keywords::time_based_rotation = RotationInterval(rotationHours_));
            auto fileSink = boost::make_shared<FileSink>(backend);
            const std::string filterFile = fileName_;
            // Names are looked up once here rather than for every record.
            const logging::attribute_name severity("Severity");
            const logging::attribute_name channelName("Channel");
            // logFileFilter for this file, the channel read first: every
            // record passes the filter of every file sink, and records of the
            // other files' channels are refused without reading their
            // severity. find() rather than operator[], which copies the value
            // handles (reference counts shared by every thread's records).
            fileSink->set_filter(
                [filterFile, severity, channelName](const logging::attribute_value_set& values) {
                    const auto channel = values.find(channelName);
                    if (channel == values.end()) {
                        return false;
                    }
                    const auto channelText = channel->second.extract<std::string>();
                    const LogLevel* const level =
                        channelText ? fileChannelLevel(filterFile, channelText.get()) : nullptr;
                    if (level == nullptr) {
                        return false;
                    }
                    const auto record = values.find(severity);
                    if (record == values.end()) {
                        return false;
                    }
                    const auto recordLevel = record->second.extract<LogLevel>();
                    return recordLevel && recordLevel.get() >= *level;
                });
            backend->set_file_collector(sinks::file::make_collector(
                keywords::target = folder, keywords::max_size = maxSize_,
                keywords::min_free_space = minFree_,
                keywords::max_files = static_cast<unsigned int>(maxFiles_ > 0 ? maxFiles_ : 0)));
            backend->scan_for_files(sinks::file::scan_matching, true);

            std::lock_guard<std::mutex> guard(fileSinks().lock);
            fileSinks().byFileName[fileName_] = fileSink;
            fileSinks().core->add_sink(fileSink);
        }
    }
    updateDiscardSink();
    addCommonAttributes();
    outputStrategy_->setLoggerChannel(channel_);
}

void BoostLogSink::sink(const std::string& time, const std::string& levelName,
                        const std::string& text)
{
    // The line becomes the record's message: its one allocation, filled in
    // place.
    std::string line(time.size() + levelName.size() + text.size() + 4, ' ');
    char* out = line.data();
    const auto put = [&out](const char* data, std::size_t size) {
        std::memcpy(out, data, size);
        out += size;
    };
    put(time.data(), time.size());
    *out++ = ' ';
    *out++ = '[';
    put(levelName.data(), levelName.size());
    *out++ = ']';
    *out++ = ' ';
    put(text.data(), text.size());
    rolling_->setCurrentLogLevel(Logger::getLevelFromString(levelName));
    rolling_->write(std::move(line));
}

void BoostLogSink::rotateFile()
{
    boost::shared_ptr<FileSink> fileSink;
    {
        FileSinks& registry = fileSinks();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto entry = registry.byFileName.find(fileName_);
        if (entry == registry.byFileName.end()) {
            return;
        }
        fileSink = entry->second;
    }
    fileSink->locked_backend()->rotate_file();
}

void BoostLogSink::flushFiles()
{
    boost::shared_ptr<logging::core> core;
    {
        FileSinks& registry = fileSinks();
        std::lock_guard<std::mutex> guard(registry.lock);
        if (registry.byFileName.empty()) {
            return;
        }
        core = registry.core;
    }
    core->flush();
}
