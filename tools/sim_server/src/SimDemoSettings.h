#pragma once

#include "sim_server/SimState.h"

namespace korvanta {
namespace tavrix {
namespace sim {

/// The demonstration site's settings document, a tree of setting objects
/// ("value", "type", "text", "min", "max") in three groups, and the reply of
/// getSimplifiedSettings that names its basic settings.
void fillDemoSettings(SimState& state);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
