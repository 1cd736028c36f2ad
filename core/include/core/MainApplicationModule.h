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

class OptionsParser;

/// Start-up frame of a pipeline program: parses the command line (its own
/// options and those of the registered plug-ins), merges the settings files,
/// sets up logging and hands the settings to the program through signals.
class MainApplicationModule : public LoggedComponent
{
public:
    using SettingsPointer = std::shared_ptr<SettingsManager>;
    using SettingsSlot = std::function<void(const SettingsPointer&)>;
    using Slot = std::function<void()>;

    MainApplicationModule();
    explicit MainApplicationModule(const std::string& loggerName);
    ~MainApplicationModule() override;

    MainApplicationModule(const MainApplicationModule&) = delete;
    MainApplicationModule& operator=(const MainApplicationModule&) = delete;

    /// Before configure only.
    void registerOptions(const std::shared_ptr<OptionsParser>& parser);

    /// True when the program may go on. Refusals and the usage text are written
    /// to the standard error (the usage request to the standard output) and
    /// give false. A null manager is replaced by a new one; a non-empty
    /// settings path positions the manager there while the settings slots run.
    bool configure(int argc, char** argv, std::shared_ptr<SettingsManager> settings,
                   const std::string& settingsPath);

    std::shared_ptr<SettingsManager> getSettingsManager();

    kcl::Connection connectValidated(const Slot& slot);
    kcl::Connection connectSettings(const SettingsSlot& slot);
    kcl::Connection connectStart(const Slot& slot);
    kcl::Connection connectStop(const Slot& slot);

    virtual void start();
    virtual void stop();
    virtual void settings(std::shared_ptr<SettingsManager> settings);

private:
    bool mergeSettingsFile(const std::string& path);

    kcl::Signal<> validatedSignal_;
    kcl::Signal<const SettingsPointer&> settingsSignal_;
    kcl::Signal<> startSignal_;
    kcl::Signal<> stopSignal_;
    std::vector<std::shared_ptr<OptionsParser>> optionParsers_;
    std::string algorithmSettingsPath_;
    std::string configurationSettingsPath_;
    std::string loggingPropertiesPath_;
    std::string logLevelText_;
    std::shared_ptr<SettingsManager> settingsManager_;
};

} // namespace modules
} // namespace korvanta
