#pragma once

#include "sim_server/SimState.h"

#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The answer of a rule, timing or stitching JSON command.
struct SimRuleAnswer
{
    bool handled = false;
    std::string reply;
};

/// Answers addRule, editRule, removeRule, getRules, GetCameraTiming,
/// EditCameraTiming, GetObjectStitchingParams and EditObjectStitchingParams
/// from state (under the caller's state lock); any other id is not handled.
/// Rules arrive in the command builder's form and leave in the form the
/// client's rule list reads: every value a text, PTZ start and stop as
/// "Enter", "Disappear", "Exit", "TriggerByNew" (empty for none), a network
/// action's addresses under "Polymorphic". An edit finds its rule by name or,
/// renamed, by its kind and order (and its source where several share them).
SimRuleAnswer answerRuleCommand(SimState& state, const std::string& id, const std::string& text);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
