#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <logging_manager/LoggedComponent.h>

#include "zone_detector/CounterLine.h"
#include "zone_detector/CounterLineTrackable.h"

namespace korvanta {
class SettingsManager;

namespace core {
struct State;
}
namespace tavrix {
struct TrackableID;
struct Classification;
} // namespace tavrix

namespace filter {
namespace detection {

using CounterLineMap = std::map<std::string, CounterLine>;
using CounterLineCrossings =
    std::vector<std::pair<korvanta::tavrix::TrackableID, UserDirectionType>>;
using CounterLineCountsMap = std::map<std::string, CounterLineCrossings>;
using CounterLineTrackableMap = std::map<korvanta::tavrix::TrackableID, CounterLineTrackable>;
using TrackableStateMap =
    std::map<korvanta::tavrix::TrackableID,
             std::pair<korvanta::core::State, korvanta::tavrix::Classification>>;

/// The counter lines of one configuration, keyed by name, with an enabled
/// flag for the whole set. Every operation on the lines holds the set's
/// (non-recursive) lock; the flag is read and written without it.
class CounterLines : public LoggedComponent
{
public:
    CounterLines();
    CounterLines(const CounterLines&) = delete;
    CounterLines& operator=(const CounterLines&) = delete;
    ~CounterLines() override;

    /// Adds the line, or replaces the line of that name; true when added.
    bool insert(const CounterLine& line);
    /// Removes the line of that name; true when there was one.
    bool erase(const std::string name);
    bool find(const std::string name) const;
    std::size_t size() const;
    CounterLineMap clone() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    /// Replaces the lines with those under "CounterLines" of the settings
    /// root. Without such a node nothing changes. A node that fails to load
    /// is logged and leaves the set as it was; nothing is thrown.
    void load(korvanta::SettingsManager& settings);
    /// Puts the set under "CounterLines" of the settings root (the settings
    /// path is reset to the root) and, with a file name, writes the settings
    /// as XML. Failures are logged and thrown.
    void save(korvanta::SettingsManager& settings, const std::string fileName) const;

private:
    bool insert_(const CounterLine& line);

    bool enabled_ = true;
    mutable std::mutex mutex_;
    CounterLineMap lines_;
};

// Hand-written JSON-like texts of the counting state.
std::ostream& operator<<(std::ostream& os, const CounterLineTrackable& trackable);
std::ostream& operator<<(std::ostream& os, const CounterLineTrackableMap& trackables);
std::ostream& operator<<(std::ostream& os, const CounterLineCrossings& crossings);
std::ostream& operator<<(std::ostream& os, const CounterLineCountsMap& counts);
std::ostream& operator<<(std::ostream& os, const CounterLineMap& lines);
std::ostream& operator<<(std::ostream& os, const CounterLines& lines);
std::ostream& operator<<(std::ostream& os, const TrackableStateMap& states);

} // namespace detection
} // namespace filter

namespace tavrix {
/// The same "TrackableStateMap" text, found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os,
                         const korvanta::filter::detection::TrackableStateMap& states);
} // namespace tavrix
} // namespace korvanta
