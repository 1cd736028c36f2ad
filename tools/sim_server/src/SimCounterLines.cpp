/*
 * Answers counter-line commands given as JSON text by reading or changing the lines held in
 * SimState. answerCounterLineCommand parses the text, picks a branch by id, and relies on readLine
 * for the incoming form and counterLineDescription for the outgoing one. The line name is the key:
 * add and rename refuse a name already taken, while edit and remove need a known one. Malformed
 * input travels as a ptree_error up to answerCounterLineCommand, which turns it into a FAIL reply.
 * Push texts are only collected in the answer, not sent.
 */
#include "SimCounterLines.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {

using Tree = boost::property_tree::ptree;

// Nine significant digits print 0.1 as 0.1 rather than as its longer binary value. The result goes
// into the JSON unquoted, so the client reads a number.
std::string number(double value)
{
    std::ostringstream out;
    out << std::setprecision(9) << value;
    return out.str();
}

std::string xy(const std::pair<double, double>& p)
{
    return "{\"x\":" + number(p.first) + ",\"y\":" + number(p.second) + "}";
}

// [x, y] of the builder's form; false when it is not two numbers.
bool readPair(const Tree& node, std::pair<double, double>& out)
{
    // An element that does not read as a number throws from get_value, so false stands for a wrong
    // count: [1] and [1, 2, 3] give false, and so does a plain value, which has no children.
    std::vector<double> values;
    for (const auto& child : node) {
        values.push_back(child.second.get_value<double>());
    }
    if (values.size() != 2) {
        return false;
    }
    out = {values[0], values[1]};
    return true;
}

// The line of an add or edit; throws ptree_error on a malformed one.
SimCounterLine readLine(const Tree& params)
{
    SimCounterLine line;
    line.name = params.get<std::string>("name");
    for (const auto& point : params.get_child("points")) {
        std::pair<double, double> p;
        if (!readPair(point.second, p)) {
            throw boost::property_tree::ptree_bad_data("a point is not [x, y]", 0);
        }
        line.points.push_back(p);
    }
    const Tree& direction = params.get_child("user_direction");
    if (!readPair(direction.get_child("point0"), line.point0) ||
        !readPair(direction.get_child("point1"), line.point1)) {
        throw boost::property_tree::ptree_bad_data("an arrow end is not [x, y]", 0);
    }
    // Both settings are optional, and text that does not convert also falls back to 0. A direction
    // of 0 is forward, and every other number is backward.
    line.segmentIndex = direction.get<unsigned>("segment_index", 0);
    line.forward = direction.get<int>("direction", 0) == 0;
    return line;
}

std::string reply(bool ok, const std::string& error = std::string())
{
    return ok ? "{\"reply\":\"OK\"}" : "{\"reply\":\"FAIL\",\"error\":" + jsonQuoted(error) + "}";
}

std::string push(const std::string& id, const std::string& mode, const std::string& params)
{
    // params goes in as it is and has to be finished JSON, while id and mode are quoted here.
    return "{\"group\":\"COUNTERLINE\",\"command\":{\"id\":" + jsonQuoted(id) +
           ",\"mode\":" + jsonQuoted(mode) + ",\"params\":" + params + "}}";
}

// Compares names exactly and gives end() when none matches. The iterator must not be used after a
// line is added or erased.
std::vector<SimCounterLine>::iterator find(SimState& state, const std::string& name)
{
    return std::find_if(state.counterLines.begin(), state.counterLines.end(),
                        [&name](const SimCounterLine& line) { return line.name == name; });
}

} // namespace

std::string jsonQuoted(const std::string& text)
{
    std::ostringstream out;
    out << '"';
    for (const char c : text) {
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out << "\\u" << std::hex << std::setw(4) << std::setfill('0') << int(c) << std::dec;
            } else {
                out << c;
            }
        }
    }
    out << '"';
    return out.str();
}

std::string counterLineDescription(const SimCounterLine& line)
{
    std::string points;
    for (const auto& p : line.points) {
        points += (points.empty() ? "" : ",") + xy(p);
    }
    return "{\"name\":" + jsonQuoted(line.name) + ",\"Points\":[" + points +
           "],\"enabled\":" + (line.enabled ? "true" : "false") +
           ",\"UserDirection\":{\"segmentIndex\":" + std::to_string(line.segmentIndex) +
           ",\"direction\":" + (line.forward ? "\"FORWARD\"" : "\"BACKWARD\"") +
           ",\"Point0\":" + xy(line.point0) + ",\"Point1\":" + xy(line.point1) + "}}";
}

SimCounterLineAnswer answerCounterLineCommand(SimState& state, const std::string& id,
                                              const std::string& text)
{
    SimCounterLineAnswer answer;
    static const char* const ids[] = {"getCounterLines",        "getCounterLinesEnabled",
                                      "setCounterLinesEnabled", "addCounterLine",
                                      "editCounterLine",        "removeCounterLine"};
    // An unknown id returns with handled false and no reply, before the text is even parsed.
    if (std::find(std::begin(ids), std::end(ids), id) == std::end(ids)) {
        return answer;
    }
    answer.handled = true;
    Tree params;
    try {
        std::istringstream input(text);
        Tree tree;
        boost::property_tree::read_json(input, tree);
        // A command without params gets an empty tree: the two get commands need none, and the
        // others then throw below at their first required value.
        params = tree.get_child("command.params", Tree());
    } catch (const boost::property_tree::ptree_error&) {
        answer.reply = reply(false, "the command is not JSON");
        return answer;
    }

    try {
        if (id == "getCounterLines") {
            std::string list;
            for (const SimCounterLine& line : state.counterLines) {
                list += (list.empty() ? "" : ",") + counterLineDescription(line);
            }
            answer.reply = "{\"reply\":\"OK\",\"result\":[" + list + "]}";
        } else if (id == "getCounterLinesEnabled") {
            answer.reply = std::string("{\"reply\":\"OK\",\"counterLinesEnabled\":") +
                           (state.counterLinesEnabled ? "true" : "false") + "}";
        } else if (id == "setCounterLinesEnabled") {
            state.counterLinesEnabled = params.get<bool>("enabled");
            answer.reply = reply(true);
        } else if (id == "addCounterLine") {
            SimCounterLine line = readLine(params);
            // An empty name is refused in the same way as a taken one.
            if (line.name.empty() || find(state, line.name) != state.counterLines.end()) {
                answer.reply = reply(false, "a counter line of that name exists");
                return answer;
            }
            state.counterLines.push_back(line);
            answer.reply = reply(true);
            answer.pushes.push_back(push(id, "AddCounterLine", counterLineDescription(line)));
        } else if (id == "editCounterLine") {
            SimCounterLine line = readLine(params);
            const auto found = find(state, line.name);
            if (found == state.counterLines.end()) {
                answer.reply = reply(false, "no counter line of that name");
                return answer;
            }
            const auto newName = params.get_optional<std::string>("new_name");
            const std::string oldName = line.name;
            // A new_name equal to the present name counts as no rename; the search below would
            // otherwise find the line itself and refuse the edit.
            if (newName && *newName != oldName) {
                if (newName->empty() || find(state, *newName) != state.counterLines.end()) {
                    answer.reply = reply(false, "a counter line of the new name exists");
                    return answer;
                }
                line.name = *newName;
            }
            // Without a readable enabled the stored value stays, because readLine does not set
            // that field. The checks and required reads come before the assignment, so a refused
            // edit leaves the stored line as it was.
            line.enabled = params.get<bool>("enabled", found->enabled);
            *found = line;
            answer.reply = reply(true);
            std::string description = counterLineDescription(line);
            if (newName && *newName != oldName) {
                // The push names the line as the clients know it, and its new name.
                SimCounterLine named = line;
                named.name = oldName;
                description = counterLineDescription(named);
                // The description ends in two braces, that of UserDirection and its own. Inserting
                // before the last one makes newName a member of the outer object, next to name.
                description.insert(description.size() - 1, ",\"newName\":" + jsonQuoted(*newName));
            }
            answer.pushes.push_back(push(id, "EditCounterLine", description));
        } else {
            // Reached by elimination: an id added to the list above without a branch of its own
            // would end up removing lines.
            const std::string name = params.get<std::string>("name");
            const auto found = find(state, name);
            if (found == state.counterLines.end()) {
                answer.reply = reply(false, "no counter line of that name");
                return answer;
            }
            state.counterLines.erase(found);
            answer.reply = reply(true);
            answer.pushes.push_back(
                push(id, "RemoveCounterLine", "{\"name\":" + jsonQuoted(name) + "}"));
        }
    } catch (const boost::property_tree::ptree_error& error) {
        // A missing or unreadable required parameter ends here, with the library's message as the
        // error text.
        answer.reply = reply(false, error.what());
        answer.pushes.clear();
    }
    return answer;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
