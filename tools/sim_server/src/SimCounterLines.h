#pragma once

#include "sim_server/SimState.h"

#include <string>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The answer of a counter-line JSON command: the reply text and the push
/// texts to send on the JSON push topic once the state lock is released.
struct SimCounterLineAnswer
{
    bool handled = false;
    std::string reply;
    std::vector<std::string> pushes;
};

/// Answers getCounterLines, getCounterLinesEnabled, setCounterLinesEnabled,
/// addCounterLine, editCounterLine and removeCounterLine from state (under the
/// caller's state lock); any other id is not handled. Lines travel in the
/// command builder's form ("points" [[x, y]], "user_direction", "new_name")
/// and leave in the form the client reads ("Points" [{"x", "y"}],
/// "UserDirection" {"segmentIndex", "direction", "Point0", "Point1"}).
SimCounterLineAnswer answerCounterLineCommand(SimState& state, const std::string& id,
                                              const std::string& text);

/// text as a JSON string, quotes included.
std::string jsonQuoted(const std::string& text);

/// A line's description as the list and the pushes carry it.
std::string counterLineDescription(const SimCounterLine& line);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
