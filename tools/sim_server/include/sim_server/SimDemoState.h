#pragma once

#include "sim_server/SimState.h"

namespace korvanta {
namespace tavrix {
namespace sim {

/// Fills `state` with a small demonstration site: two lidars with their
/// locations and states, one zone of each class, two recordings, two
/// publishers, a settings document of setting objects with the reply of
/// getSimplifiedSettings naming its basic settings, and two settings templates.
void fillDemoState(SimState& state);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
