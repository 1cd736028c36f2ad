/*
 * Passes start, stop and settings calls on to the connected slots. stop() first cuts the
 * connections held in connections_, then fires the stop signal, and only then cuts
 * stopConnections_, so that slots held there still hear it.
 */
#include "core/LaunchPipeline.h"

namespace korvanta {
namespace modules {

namespace {

void disconnectAll(std::vector<kcl::Connection>& connections)
{
    for (kcl::Connection& connection : connections) {
        connection.disconnect();
    }
    connections.clear();
}

} // namespace

LaunchPipeline::LaunchPipeline(const std::string& name) : LoggedComponent(name) {}

LaunchPipeline::LaunchPipeline() = default;

// Runs stop() again even after an explicit call; stop slots not held in stopConnections_ are then
// called twice.
LaunchPipeline::~LaunchPipeline() { LaunchPipeline::stop(); }

kcl::Connection LaunchPipeline::connectSettings(const SettingsSlot& slot)
{
    return settingsSignal_.connect(slot);
}

kcl::Connection LaunchPipeline::connectStart(const Slot& slot)
{
    return startSignal_.connect(slot);
}

kcl::Connection LaunchPipeline::connectStop(const Slot& slot) { return stopSignal_.connect(slot); }

void LaunchPipeline::start() { startSignal_(); }

void LaunchPipeline::stop()
{
    disconnectAll(connections_);
    stopSignal_();
    disconnectAll(stopConnections_);
}

void LaunchPipeline::settings(std::shared_ptr<SettingsManager> settings)
{
    settingsSignal_(settings);
}

} // namespace modules
} // namespace korvanta
