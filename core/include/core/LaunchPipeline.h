#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Signal.h"
#include "logging_manager/LoggedComponent.h"

namespace korvanta {

class SettingsManager;

namespace modules {

/// Base of pipeline stages: settings, start and stop signals, and two lists of
/// connections that a stage fills and that stopping cuts.
class LaunchPipeline : public LoggedComponent
{
public:
    using SettingsPointer = std::shared_ptr<SettingsManager>;
    using SettingsSlot = std::function<void(const SettingsPointer&)>;
    using Slot = std::function<void()>;

    explicit LaunchPipeline(const std::string& name);
    LaunchPipeline();
    /// Runs this class's stop once more.
    ~LaunchPipeline() override;

    LaunchPipeline(const LaunchPipeline&) = delete;
    LaunchPipeline& operator=(const LaunchPipeline&) = delete;

    kcl::Connection connectSettings(const SettingsSlot& slot);
    kcl::Connection connectStart(const Slot& slot);
    kcl::Connection connectStop(const Slot& slot);

    virtual void start();
    /// Cuts the connections list, fires the stop signal, then cuts the stop
    /// connections list; both lists are empty afterwards.
    virtual void stop();
    virtual void settings(std::shared_ptr<SettingsManager> settings);

protected:
    kcl::Signal<const SettingsPointer&> settingsSignal_;
    kcl::Signal<> startSignal_;
    kcl::Signal<> stopSignal_;
    /// Cut before the stop signal fires.
    std::vector<kcl::Connection> connections_;
    /// Cut after the stop signal has fired, so these still hear it.
    std::vector<kcl::Connection> stopConnections_;
};

} // namespace modules
} // namespace korvanta
