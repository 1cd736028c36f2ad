/*
 * Keeps counter lines by name behind one mutex, moves them to and from the settings tree, and
 * writes them and the related tracking maps as text. Single inserts and loading share one helper,
 * so in both a line replaces an earlier one of the same name. The lock covers the map and the
 * enabled flag together. Saving and streaming work from a copy or tree built under the lock, so
 * slow output does not block other threads.
 */
#include "zone_detector/CounterLines.h"

#include <ostream>
#include <sstream>
#include <stdexcept>

#include <boost/geometry/io/dsv/write.hpp>
#include <boost/property_tree/ptree.hpp>

#include <core/State.h>
#include <settings_manager/JsonText.h>
#include <settings_manager/SettingsManager.h>
#include <tavrix_types/Classification.h>
#include <tavrix_types/TrackableID.h>

namespace pt = boost::property_tree;

namespace korvanta {
namespace filter {
namespace detection {

namespace {

std::string jsonOf(const CounterLine& line)
{
    std::ostringstream text;
    text << line;
    return text.str();
}

// Adds or replaces the line in `lines`, logging as the set does.
bool insertInto(CounterLineMap& lines, const CounterLine& line, const Logger& logger)
{
    // emplace leaves an existing entry alone, so its flag tells a new name from a known one.
    // Inserting "A" twice returns true, then false, and the map ends with one "A" holding the
    // second line's data.
    const auto result = lines.emplace(line.getName(), line);
    logger.traceStream() << "CounterLines::insert"
                         << ":" << (result.second ? 1 : 0) << ":" << jsonOf(line);
    if (result.second) {
        return true;
    }
    result.first->second = line;
    logger.traceStream() << "CounterLines::insert:updated"
                         << ":" << 0 << ":" << jsonOf(line);
    return false;
}

// Each entry comes out as {id:{x,y},{polygon}}, with the centroid ahead of the outline.
void writeTrackableStateMap(std::ostream& os, const TrackableStateMap& states)
{
    os << "\"TrackableStateMap\":" << std::endl << "{";
    bool first = true;
    for (const auto& entry : states) {
        if (!first) {
            os << ",";
        }
        first = false;
        const korvanta::core::State& state = entry.second.first;
        const Eigen::Matrix<float, 2, 1> centre = state.centroid2D();
        os << "{" << entry.first << ":"
           << "{" << centre.x() << "," << centre.y() << "}"
           << ",{" << boost::geometry::dsv(state.getBoostPolygon()) << "}"
           << "}";
    }
    os << "}" << std::endl;
}

} // namespace

CounterLines::CounterLines() : LoggedComponent() {}

CounterLines::~CounterLines() = default;

bool CounterLines::insert(const CounterLine& line)
{
    // The mutex is not recursive: code that already holds it must call insert_() instead, or it
    // would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    return insert_(line);
}

// Takes no lock itself, so the caller must hold mutex_.
bool CounterLines::insert_(const CounterLine& line)
{
    return insertInto(lines_, line, getLogger());
}

bool CounterLines::erase(const std::string name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lines_.find(name);
    const bool found = it != lines_.end();
    getLogger().traceStream() << "CounterLines::erase"
                              << ":" << (found ? 1 : 0) << ":" << name;
    if (found) {
        // Logged before the erase, because the iterator is invalid afterwards.
        getLogger().traceStream() << "CounterLines::erase"
                                  << ":" << 1 << ":" << jsonOf(it->second);
        lines_.erase(it);
    }
    return found;
}

// Reports presence only, and another thread may erase the line right after the return. Use clone()
// to work with the contents.
bool CounterLines::find(const std::string name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lines_.find(name);
    const bool found = it != lines_.end();
    getLogger().traceStream() << "CounterLines::find"
                              << ":" << (found ? 1 : 0) << ":" << name;
    if (found) {
        getLogger().traceStream() << "CounterLines::find"
                                  << ":" << 1 << ":" << jsonOf(it->second);
    }
    return found;
}

std::size_t CounterLines::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

CounterLineMap CounterLines::clone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the guard releases the mutex, so the caller gets a consistent
    // snapshot that later changes do not touch.
    return lines_;
}

void CounterLines::load(korvanta::SettingsManager& settings)
{
    const auto node = settings.getChildOptional("CounterLines");
    // Without a node the current lines and the enabled flag stay as they are.
    if (!node) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        // Read into a scratch set so that a bad node leaves the set whole.
        const bool enabled = node->get<bool>("enabled");
        CounterLineMap lines;
        for (const auto& child : *node) {
            // The node also holds "enabled" as a child, so anything that is not a line is passed
            // over.
            if (child.first != "CounterLine") {
                continue;
            }
            CounterLine line;
            line.deserialize(child.second);
            // A repeated name is not an error: the later line wins, and the warning shows the line
            // that was kept.
            if (!insertInto(lines, line, getLogger())) {
                getLogger().warnStream() << "Duplicate CounterLine:" << jsonOf(line);
            }
        }
        // Reached only once every child has been read, so lines and flag change together under the
        // lock. The previous lines are freed with the scratch map.
        lines_.swap(lines);
        enabled_ = enabled;
    } catch (const std::exception& error) {
        // The error ends here: unlike save(), loading gives the caller no sign of failure except
        // the log.
        getLogger().errorStream() << "Unable to load settings: " << error.what();
    }
}

void CounterLines::save(korvanta::SettingsManager& settings, const std::string fileName) const
{
    try {
        pt::ptree tree;
        {
            // The lock covers only the building of the tree; the settings update and the file
            // write run without it.
            std::lock_guard<std::mutex> lock(mutex_);
            tree.add("enabled", enabled_);
            for (const auto& entry : lines_) {
                pt::ptree child;
                entry.second.serialize(child, false);
                // add_child appends, where put_child would overwrite the node of the previous line
                // under the same key.
                tree.add_child("CounterLine", child);
            }
        }
        settings.putChild("CounterLines", tree);
        // An empty file name updates the settings in memory and writes no file.
        if (!fileName.empty() && !settings.saveXML(fileName)) {
            throw std::runtime_error("Saving settings file failed");
        }
    } catch (const std::exception& error) {
        getLogger().errorStream() << "Unable to save settings: " << error.what();
        // Rethrown so that the caller learns of it. If only the file write failed, the settings in
        // memory already hold the new tree.
        throw;
    }
}

std::ostream& operator<<(std::ostream& os, const CounterLineTrackable& trackable)
{
    return os << "{"
              << "\"timestamp\":" << trackable.timestamp << ",\"direction\":\""
              << trackable.direction << "\""
              << "}";
}

// Writes the objects separated by commas but without enclosing brackets; these are left to the
// caller. An empty map writes nothing.
std::ostream& operator<<(std::ostream& os, const CounterLineTrackableMap& trackables)
{
    bool first = true;
    for (const auto& entry : trackables) {
        if (!first) {
            os << ",";
        }
        first = false;
        os << "{"
           << "\"id\":\"" << entry.first << "\","
           << "\"state\":" << entry.second << "}";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const CounterLineCrossings& crossings)
{
    os << "\"crosses\": {";
    bool first = true;
    for (const auto& crossing : crossings) {
        if (!first) {
            os << ", ";
        }
        first = false;
        os << "\"" << crossing.first << "\": \""
           << (crossing.second == FORWARD ? "FORWARD" : "BACKWARD") << "\"";
    }
    return os << "}";
}

// The result is a labelled member, not a whole JSON document, so the caller supplies the outer
// braces. Names are escaped because they may hold quotes.
std::ostream& operator<<(std::ostream& os, const CounterLineCountsMap& counts)
{
    os << "\"CounterLineCountsMap\":" << std::endl << "[";
    bool first = true;
    for (const auto& entry : counts) {
        if (!first) {
            os << ",";
        }
        first = false;
        os << "{"
           << "\"name\":\"" << json_text::escape(entry.first) << "\", " << entry.second << "}";
    }
    return os << "]";
}

std::ostream& operator<<(std::ostream& os, const CounterLineMap& lines)
{
    os << "\"CounterLinesMap\":" << std::endl << "[";
    bool first = true;
    for (const auto& entry : lines) {
        if (!first) {
            os << ",";
        }
        first = false;
        os << entry.second;
    }
    return os << "]";
}

std::ostream& operator<<(std::ostream& os, const CounterLines& lines)
{
    // Written from a copy: no lock is held while the stream is written.
    return os << lines.clone();
}

std::ostream& operator<<(std::ostream& os, const TrackableStateMap& states)
{
    writeTrackableStateMap(os, states);
    return os;
}

} // namespace detection
} // namespace filter

namespace tavrix {

// Gives the same text as the overload in the detection namespace, since both call one writer.
std::ostream& operator<<(std::ostream& os,
                         const korvanta::filter::detection::TrackableStateMap& states)
{
    korvanta::filter::detection::writeTrackableStateMap(os, states);
    return os;
}

} // namespace tavrix
} // namespace korvanta
