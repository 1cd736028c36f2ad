/*
 * Turns requests about rules, object stitching and camera timing into JSON command text. Adding
 * and editing a rule share one path: the arguments are gathered in a RuleFields value and
 * ruleCommand writes them, leaving out optional members that are not set. The other commands write
 * their params directly or, having none, go through plainCommand. Nothing is sent from here; the
 * text is returned in a stream.
 */
#include "grpc_client/CommandInterfaceClientRules.h"

#include "CommandText.h"

namespace korvanta {
namespace json {

namespace {

using C = JsonCommandCatalogue;
using UrlList = CommandInterfaceClientRules::UrlList;

// Carries the arguments of one add or edit call to ruleCommand. The strings, lists and time
// constraint are references to the caller's arguments, so a RuleFields must not outlive the call
// it is built for.
struct RuleFields
{
    const std::string& type;
    int order;
    const std::string& name;
    const std::string& source;
    const std::string& zoneId;
    int trackType;
    int trackStart;
    int trackStop;
    // Null when the command carries no enabled member; otherwise it points to the flag, so that
    // false can be told from not given.
    const bool* enabled;
    const UrlList& entryUrls;
    const UrlList& exitUrls;
    const boost::optional<TimeConstraint>& timeConstraint;
};

void writeUrls(JsonWriter& writer, const char* key, const UrlList& urls)
{
    // An unset list leaves the key out, while a list that is set but empty is written as [], so
    // the two stay distinct in the command.
    if (!urls) {
        return;
    }
    writer.key(key);
    writer.beginArray();
    for (const auto& url : *urls) {
        writer.text(url);
    }
    writer.endArray();
}

std::stringstream ruleCommand(const JsonCommandSpec& spec, const RuleFields& rule)
{
    JsonWriter writer;
    beginCommand(writer, spec);
    writer.key("type");
    writer.text(rule.type);
    writer.key("order");
    writer.integer(rule.order);
    writer.key("name");
    writer.text(rule.name);
    writer.key("source");
    writer.text(rule.source);
    writer.key("zone_id");
    writer.text(rule.zoneId);
    writer.key("track_type");
    writer.integer(rule.trackType);
    writer.key("track_start");
    writer.integer(rule.trackStart);
    writer.key("track_stop");
    writer.integer(rule.trackStop);
    if (rule.enabled != nullptr) {
        writer.key("enabled");
        writer.boolean(*rule.enabled);
    }
    writeUrls(writer, "entry_urls", rule.entryUrls);
    writeUrls(writer, "exit_urls", rule.exitUrls);
    if (rule.timeConstraint) {
        // The constraint supplies its own JSON members, which go straight into params beside the
        // others; no key is written for it here.
        writer.members(rule.timeConstraint->to_json_string());
    }
    return finishCommand(writer);
}

} // namespace

std::stringstream CommandInterfaceClientRules::to_json_addRule(
    const std::string& type, int order, const std::string& name, const std::string& source,
    const std::string& zoneId, int trackType, int trackStart, int trackStop,
    const UrlList& entryUrls, const UrlList& exitUrls,
    const boost::optional<TimeConstraint>& timeConstraint) const
{
    // The braces fill RuleFields by position. The order and the three track values are all int, so
    // swapping two of them would compile; keep the sequence in step with the struct. The nullptr
    // leaves "enabled" out of the command.
    return ruleCommand(C::addRule, {type, order, name, source, zoneId, trackType, trackStart,
                                    trackStop, nullptr, entryUrls, exitUrls, timeConstraint});
}

std::stringstream CommandInterfaceClientRules::to_json_editRule(
    const std::string& type, int order, const std::string& name, const std::string& source,
    const std::string& zoneId, int trackType, int trackStart, int trackStop, bool enabled,
    const UrlList& entryUrls, const UrlList& exitUrls,
    const boost::optional<TimeConstraint>& timeConstraint) const
{
    // The pointer refers to the by-value parameter, which lives until this method returns, when
    // the text has already been built.
    return ruleCommand(C::editRule, {type, order, name, source, zoneId, trackType, trackStart,
                                     trackStop, &enabled, entryUrls, exitUrls, timeConstraint});
}

std::stringstream CommandInterfaceClientRules::to_json_removeRule(const std::string& type,
                                                                  const std::string& name,
                                                                  const std::string& source,
                                                                  const std::string& zoneId) const
{
    // Only type, name, source and zone of the rule are sent; its order and track values are not
    // part of this command.
    JsonWriter writer;
    beginCommand(writer, C::removeRule);
    writer.key("type");
    writer.text(type);
    writer.key("name");
    writer.text(name);
    writer.key("source");
    writer.text(source);
    writer.key("zone_id");
    writer.text(zoneId);
    return finishCommand(writer);
}

std::stringstream CommandInterfaceClientRules::to_json_getRules() const
{
    return plainCommand(C::getRules);
}

std::stringstream CommandInterfaceClientRules::to_json_GetObjectStitchingParams() const
{
    return plainCommand(C::getObjectStitchingParams);
}

std::stringstream CommandInterfaceClientRules::to_json_EditObjectStitchingParams(
    float distance, std::uint64_t deadTime, bool addDeadObject, std::uint64_t classType) const
{
    // All four values are written on each call; none can be left out to mean unchanged.
    JsonWriter writer;
    beginCommand(writer, C::editObjectStitchingParams);
    writer.key("distance");
    writer.number(distance);
    writer.key("dead_time");
    writer.unsignedInteger(deadTime);
    writer.key("add_dead_object");
    writer.boolean(addDeadObject);
    writer.key("class_type");
    writer.unsignedInteger(classType);
    return finishCommand(writer);
}

std::stringstream CommandInterfaceClientRules::to_json_GetCameraTiming() const
{
    return plainCommand(C::getCameraTiming);
}

std::stringstream
CommandInterfaceClientRules::to_json_EditCameraTiming(bool timeSwitchingEnabled, int interval,
                                                      std::uint64_t bufferSize) const
{
    JsonWriter writer;
    beginCommand(writer, C::editCameraTiming);
    writer.key("time_switching_enabled");
    writer.boolean(timeSwitchingEnabled);
    writer.key("interval");
    writer.integer(interval);
    writer.key("buffer_size");
    writer.unsignedInteger(bufferSize);
    return finishCommand(writer);
}

} // namespace json
} // namespace korvanta
