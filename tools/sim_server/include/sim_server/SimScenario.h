#pragma once

#include "sim_server/SimPtzSite.h"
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
    Ptz,  ///< the "view" site with the two PTZ cameras of SimPtzSite.h that move
};

/// "demo", "view" or "ptz"; nothing for any other name.
std::optional<SimScenario> scenarioNamed(const std::string& name);

/// Fills `state` with the scenario's site; rtspPort is the port of the video
/// addresses of the "ptz" site's cameras.
void fillScenarioState(SimState& state, SimScenario scenario,
                       std::uint16_t rtspPort = ptz_site::DEFAULT_RTSP_PORT);

/// The "view" site: the running live server of SimViewSite.h with its sensor
/// locations, sensor states (the camera's as an ONVIF state), its one
/// inclusion zone and, as the answer to "getCameras", the camera list with
/// the camera's sector field of view.
void fillViewState(SimState& state);

/// The "ptz" site: the "view" site's lidars, zone and objects with the
/// cameras of SimPtzSite.h in place of its camera: their sensor locations and
/// states (device information and video address as ONVIF model data), the
/// camera models answering "getCameraModels" (a parent, a child that inherits
/// from it and a beta model; the template "rtsp://%ip:<rtspPort>/ptz"), and
/// the camera table behind the PTZ camera commands.
void fillPtzState(SimState& state, std::uint16_t rtspPort = ptz_site::DEFAULT_RTSP_PORT);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
