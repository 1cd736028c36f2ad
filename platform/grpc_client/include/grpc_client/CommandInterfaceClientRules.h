#pragma once

#include <rule_constraint/TimeConstraint.h>

#include <boost/optional.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace korvanta {
namespace json {

/// Builds the rule and tracking-parameter commands, group "Rules". Rule
/// params: "type", "order", "name", "source", "zone_id", "track_type",
/// "track_start", "track_stop" (edit also "enabled"), "entry_urls" and
/// "exit_urls" as arrays when present, and the time window as
/// TimeConstraint::to_json_string writes it. Every text is escaped.
/// Stateless: an instance may build any number of commands, from any thread.
class CommandInterfaceClientRules
{
public:
    using UrlList = boost::optional<std::vector<std::string>>;

    std::stringstream to_json_addRule(const std::string& type, int order, const std::string& name,
                                      const std::string& source, const std::string& zoneId,
                                      int trackType, int trackStart, int trackStop,
                                      const UrlList& entryUrls, const UrlList& exitUrls,
                                      const boost::optional<TimeConstraint>& timeConstraint) const;
    std::stringstream to_json_editRule(const std::string& type, int order, const std::string& name,
                                       const std::string& source, const std::string& zoneId,
                                       int trackType, int trackStart, int trackStop, bool enabled,
                                       const UrlList& entryUrls, const UrlList& exitUrls,
                                       const boost::optional<TimeConstraint>& timeConstraint) const;
    /// params: "type", "name", "source", "zone_id".
    std::stringstream to_json_removeRule(const std::string& type, const std::string& name,
                                         const std::string& source,
                                         const std::string& zoneId) const;
    std::stringstream to_json_getRules() const;

    std::stringstream to_json_GetObjectStitchingParams() const;
    /// params: "distance", "dead_time", "add_dead_object", "class_type". Signed
    /// values given by callers arrive sign-extended and are written exactly.
    std::stringstream to_json_EditObjectStitchingParams(float distance, std::uint64_t deadTime,
                                                        bool addDeadObject,
                                                        std::uint64_t classType) const;
    std::stringstream to_json_GetCameraTiming() const;
    /// params: "time_switching_enabled", "interval", "buffer_size".
    std::stringstream to_json_EditCameraTiming(bool timeSwitchingEnabled, int interval,
                                               std::uint64_t bufferSize) const;
};

} // namespace json
} // namespace korvanta
