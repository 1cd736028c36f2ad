/*
 * Keeps the simulated rules, camera timing and stitching settings, and answers their JSON
 * commands. answerRuleCommand() checks the id, parses the text and lets answer() read or change
 * the state under the caller's lock. Malformed parameters throw ptree_error anywhere below it, and
 * that one place turns them into a FAIL reply, so each command reads its required values before it
 * changes anything. readRule() takes a rule in, and ruleDescription() writes it out in the
 * different form that the rule list uses.
 */
#include "SimRules.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {

using Tree = boost::property_tree::ptree;

const char* const NETWORK_ACTION = "NetworkAction";

std::string ruleReply(bool ok, const std::string& error = std::string())
{
    if (ok) {
        return "{\"reply\":\"OK\"}";
    }
    // The error goes through the JSON writer so that quotes in it are escaped: parser messages and
    // member names can end up in this text.
    Tree tree;
    tree.put("reply", "FAIL");
    tree.put("error", error);
    std::ostringstream out;
    boost::property_tree::write_json(out, tree, false);
    return out.str();
}

std::string startText(int value) { return value == 1 ? "Enter" : ""; }

// Any number outside 1 to 3 has no name and gives an empty text, as does any start value but 1 in
// startText().
std::string stopText(int value)
{
    switch (value) {
    case 1: return "Exit";
    case 2: return "Disappear";
    case 3: return "TriggerByNew";
    default: return "";
    }
}

std::vector<std::string> readUrls(const Tree& params, const char* key)
{
    std::vector<std::string> urls;
    const auto list = params.get_child_optional(key);
    if (!list) {
        return urls;
    }
    // Only the values are read and the keys ignored, so a JSON array and an object with keys "0",
    // "1" give the same list.
    for (const auto& url : *list) {
        urls.push_back(url.second.get_value<std::string>());
    }
    return urls;
}

// The rule of an add or edit; throws ptree_error on a malformed one.
SimRule readRule(const Tree& params)
{
    SimRule rule;
    // type, name and order have no default, so a missing or unreadable one throws. The members
    // further down fall back to the default given.
    rule.type = params.get<std::string>("type");
    rule.name = params.get<std::string>("name");
    rule.order = params.get<int>("order");
    rule.source = params.get<std::string>("source", "Zone");
    rule.zoneId = params.get<std::string>("zone_id", "");
    rule.trackType = params.get<int>("track_type", 0);
    rule.trackStart = params.get<int>("track_start", 0);
    rule.trackStop = params.get<int>("track_stop", 0);
    rule.enabled = params.get<bool>("enabled", true);
    rule.entryUrls = readUrls(params, "entry_urls");
    rule.exitUrls = readUrls(params, "exit_urls");
    rule.timeConstraint = params.get_child("timeConstraint", Tree());
    return rule;
}

// Two addresses a and b become {"0": a, "1": b}. With none the tree stays empty, a case that
// ruleDescription() has to patch after writing.
Tree urlObject(const std::vector<std::string>& urls)
{
    Tree object;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        object.put(Tree::path_type(std::to_string(i), '\0'), urls[i]);
    }
    return object;
}

std::string ruleDescription(const SimRule& rule)
{
    const bool network = rule.type == NETWORK_ACTION;
    Tree tree;
    // Keys are taken literally: a name may hold the path separator.
    const auto put = [&tree](const char* key, const std::string& value) {
        tree.put(Tree::path_type(key, '\0'), value);
    };
    put("name", rule.name);
    put("type", rule.type);
    put("order", std::to_string(rule.order));
    put("enabled", rule.enabled ? "true" : "false");
    put("track_type", std::to_string(rule.trackType));
    put("track_start", startText(rule.trackStart));
    put("track_stop", stopText(rule.trackStop));
    // zoneId holds the id of whatever the rule's source is. A network rule from a source other
    // than "Zone" therefore leaves zone_id empty and gives its id only as source_id; a network
    // rule from a zone gives it under both keys.
    put("source_type", network ? rule.source : "Zone");
    put("zone_id", !network || rule.source == "Zone" ? rule.zoneId : "");
    if (network) {
        put("source_id", rule.zoneId);
    }
    // The constraint may be an object or a plain text, so it is left out only when it has neither
    // children nor data.
    if (!rule.timeConstraint.empty() || !rule.timeConstraint.data().empty()) {
        tree.add_child("timeConstraint", rule.timeConstraint);
    }
    if (network) {
        Tree polymorphic;
        polymorphic.add_child("entry_urls", urlObject(rule.entryUrls));
        polymorphic.add_child("exit_urls", urlObject(rule.exitUrls));
        tree.add_child("Polymorphic", polymorphic);
    }
    std::ostringstream out;
    // The compact form is needed: the replacement below looks for key and value with no space
    // between them.
    boost::property_tree::write_json(out, tree, false);
    std::string text = out.str();
    // An empty address list is an empty object, which the writer would
    // write as an empty text.
    for (const char* key : {"\"entry_urls\":\"\"", "\"exit_urls\":\"\""}) {
        const std::string k(key);
        const auto at = text.find(k);
        if (at != std::string::npos) {
            // Cuts the two closing quotes and appends braces, so "entry_urls":"" becomes
            // "entry_urls":{}. The writer escapes quotes inside values, so a rule's name cannot
            // match the search text.
            text.replace(at, k.size(), k.substr(0, k.size() - 2) + "{}");
        }
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::vector<SimRule>::iterator findRule(SimState& state, const std::string& name)
{
    return std::find_if(state.rules.begin(), state.rules.end(),
                        [&name](const SimRule& rule) { return rule.name == name; });
}

// The rule an edit names. An edit carries the rule as it is to become, so a
// renamed rule is not found by its name: it keeps its kind and its order
// among the rules of its kind, and where several share those, its source.
std::vector<SimRule>::iterator editedRule(SimState& state, const SimRule& edit)
{
    // A name match wins at once, even if the edit changes kind, order or source. An edit can thus
    // give a rule a new name only when no other rule holds it, which keeps names distinct.
    const auto byName = findRule(state, edit.name);
    if (byName != state.rules.end()) {
        return byName;
    }
    std::vector<std::vector<SimRule>::iterator> sameOrder;
    for (auto it = state.rules.begin(); it != state.rules.end(); ++it) {
        if (it->type == edit.type && it->order == edit.order) {
            sameOrder.push_back(it);
        }
    }
    // The source is compared only to settle a tie, so a single candidate is accepted even if its
    // source changes in the same edit. With two rules of order 1 on zones A and B, an edit for B
    // keeps the second.
    if (sameOrder.size() > 1) {
        const auto otherSource = [&edit](const std::vector<SimRule>::iterator& it) {
            return it->source != edit.source || it->zoneId != edit.zoneId;
        };
        sameOrder.erase(std::remove_if(sameOrder.begin(), sameOrder.end(), otherSource),
                        sameOrder.end());
    }
    // None left, or several still alike, counts as not found, so an ambiguous edit is refused and
    // no rule is picked arbitrarily.
    return sameOrder.size() == 1 ? sameOrder.front() : state.rules.end();
}

std::string shortNumber(double value)
{
    std::ostringstream out;
    // Six significant digits without trailing zeros: 0.5 gives "0.5", and 1234567 gives
    // "1.23457e+06".
    out << std::setprecision(6) << value;
    return out.str();
}

std::string getRules(const SimState& state)
{
    std::string list;
    for (const SimRule& rule : state.rules) {
        list += (list.empty() ? "" : ",") + ruleDescription(rule);
    }
    return "{\"reply\":\"OK\",\"result\":[" + list + "]}";
}

// Numbers and flags are written in quotes, as texts, like the values of a rule.
std::string cameraTiming(const SimState& state)
{
    return std::string("{\"reply\":\"OK\",\"result\":{\"PTZTimeSwitching\":\"") +
           (state.ptzTimeSwitching ? "true" : "false") + "\",\"timeSwitching\":{\"bufferSize\":\"" +
           std::to_string(state.timingBufferSize) + "\",\"interval\":\"" +
           std::to_string(state.timingInterval) + "\"}}}";
}

std::string stitchingParams(const SimState& state)
{
    return "{\"reply\":\"OK\",\"result\":{\"stitching_distance_threshold\":\"" +
           shortNumber(state.stitchingDistance) + "\",\"stitching_dead_time_threshold\":\"" +
           std::to_string(state.stitchingDeadTime) +
           "\",\"stitching_add_dead_objects_to_trackable\":\"" +
           (state.stitchingAddDeadObjects ? "true" : "false") +
           "\",\"stitching_classification_type_check\":\"" +
           std::to_string(state.stitchingClassType) + "\"}}";
}

std::string answer(SimState& state, const std::string& id, const Tree& params)
{
    if (id == "getRules") {
        return getRules(state);
    }
    if (id == "GetCameraTiming") {
        return cameraTiming(state);
    }
    if (id == "GetObjectStitchingParams") {
        return stitchingParams(state);
    }
    if (id == "EditCameraTiming") {
        // All three values are read before the first is stored. A missing or unreadable one throws
        // here and leaves the earlier timing whole.
        const bool on = params.get<bool>("time_switching_enabled");
        const int interval = params.get<int>("interval");
        const auto size = params.get<std::uint64_t>("buffer_size");
        state.ptzTimeSwitching = on;
        state.timingInterval = interval;
        state.timingBufferSize = size;
        return ruleReply(true);
    }
    if (id == "EditObjectStitchingParams") {
        // Read first and stored afterwards, for the same reason as the camera timing.
        const double distance = params.get<double>("distance");
        const auto deadTime = params.get<std::uint64_t>("dead_time");
        const bool addDead = params.get<bool>("add_dead_object");
        const auto classType = params.get<std::uint64_t>("class_type");
        state.stitchingDistance = distance;
        state.stitchingDeadTime = deadTime;
        state.stitchingAddDeadObjects = addDead;
        state.stitchingClassType = classType;
        return ruleReply(true);
    }
    if (id == "removeRule") {
        const std::string type = params.get<std::string>("type");
        const std::string name = params.get<std::string>("name");
        // These defaults equal those of readRule(), so a removal that leaves them out matches a
        // rule that was added without them.
        const std::string source = params.get<std::string>("source", "Zone");
        const std::string zoneId = params.get<std::string>("zone_id", "");
        // Named as the server holds it: name, type, source and its id.
        const auto found = findRule(state, name);
        if (found == state.rules.end() || found->type != type || found->source != source ||
            found->zoneId != zoneId) {
            return ruleReply(false, "no such rule");
        }
        state.rules.erase(found);
        return ruleReply(true);
    }
    // Only addRule and editRule get this far, as answerRuleCommand() lets no other ids through.
    SimRule rule = readRule(params);
    // Other kinds always belong to a zone and carry no addresses. This must come before
    // editedRule(), which compares the source with stored rules that went through the same step.
    if (rule.type != NETWORK_ACTION) {
        rule.source = "Zone";
        rule.entryUrls.clear();
        rule.exitUrls.clear();
    }
    if (id == "addRule") {
        if (rule.name.empty() || findRule(state, rule.name) != state.rules.end()) {
            return ruleReply(false, "a rule of that name exists");
        }
        // A new rule starts enabled whatever the command says; only an edit can switch it off.
        rule.enabled = true;
        state.rules.push_back(std::move(rule));
        return ruleReply(true);
    }
    if (rule.name.empty()) {
        return ruleReply(false, "a rule needs a name");
    }
    // The rule found is replaced as a whole and keeps its place in the list. Members that the edit
    // leaves out take the defaults of readRule(), not their earlier values.
    const auto found = editedRule(state, rule);
    if (found == state.rules.end()) {
        return ruleReply(false, "no rule of that name, nor a single one of that kind and order");
    }
    *found = std::move(rule);
    return ruleReply(true);
}

} // namespace

SimRuleAnswer answerRuleCommand(SimState& state, const std::string& id, const std::string& text)
{
    SimRuleAnswer result;
    static const char* const ids[] = {"addRule",
                                      "editRule",
                                      "removeRule",
                                      "getRules",
                                      "GetCameraTiming",
                                      "EditCameraTiming",
                                      "GetObjectStitchingParams",
                                      "EditObjectStitchingParams"};
    if (std::find(std::begin(ids), std::end(ids), id) == std::end(ids)) {
        return result;
    }
    result.handled = true;
    try {
        std::istringstream input(text);
        Tree tree;
        boost::property_tree::read_json(input, tree);
        // Without "command.params" the commands that only read still work, while the others throw
        // on their first required value and end in the handler below.
        result.reply = answer(state, id, tree.get_child("command.params", Tree()));
    } catch (const boost::property_tree::ptree_error& error) {
        result.reply = ruleReply(false, error.what());
    }
    return result;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
