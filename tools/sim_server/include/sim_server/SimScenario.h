#pragma once

#include "sim_server/SimState.h"

#include <optional>
#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The sites the simulated server can play.
enum class SimScenario {
    Demo, ///< fillDemoState: two lidars, a zone of each kind, recordings, publishers
    View, ///< the site of SimViewSite.h, for looking at the client's 3-D view
};

/// "demo" or "view"; nothing for any other name.
std::optional<SimScenario> scenarioNamed(const std::string& name);

/// Fills `state` with the scenario's site.
void fillScenarioState(SimState& state, SimScenario scenario);

/// The "view" site: the running live server of SimViewSite.h with its sensor
/// locations, sensor states (the camera's as an ONVIF state), its one
/// inclusion zone and, as the answer to "getCameras", the camera list with
/// the camera's sector field of view.
void fillViewState(SimState& state);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
