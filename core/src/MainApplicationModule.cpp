/*
 * Parses the command line, loads the settings files and hands the merged settings to the connected
 * slots. configure() does this in a fixed order: parse, validate, fire the validated signal, set
 * the log level, merge the files, load the logging properties, fire the settings signal. Option
 * parsers must be registered and slots connected before it runs. A rejected step ends it with
 * false, and what was done up to then stays done. start() and stop() just fire their signals.
 */
#include "core/MainApplicationModule.h"

#include <iostream>
#include <limits>
#include <sstream>

#include <boost/program_options/errors.hpp>
#include <boost/program_options/parsers.hpp>

#include "core/OptionsParser.h"
#include "logging_manager/Logger.h"
#include "logging_manager/LoggingManager.h"
#include "settings_manager/SettingsManager.h"

namespace po = boost::program_options;

namespace korvanta {
namespace modules {

namespace {

// This name and the next must match the long names declared in configure(), since values.count()
// looks options up by them.
const char* const HELP_OPTION = "help";
const char* const LOG_LEVEL_OPTION = "log-level";
const char* const LOGGING_PROPS_KEY = "LoggingPropsFile";

// A plug-in's positional arguments may end with an unlimited entry; explicit
// positions past this many are not looked for.
const unsigned MAX_EXPLICIT_POSITIONS = 1024;

// Appends to what target already holds, so positional arguments are shared out in the order the
// parsers were registered.
void addPositionalOptions(po::positional_options_description& target,
                          const po::positional_options_description& source)
{
    // Boost returns the largest unsigned value when the last entry is unlimited.
    const unsigned total = source.max_total_count();
    if (total != std::numeric_limits<unsigned>::max()) {
        for (unsigned i = 0; i < total; ++i) {
            target.add(source.name_for_position(i).c_str(), 1);
        }
        return;
    }
    // Unlimited: copy the explicit positions, then the trailing name once with
    // its unlimited count.
    const std::string trailing = source.name_for_position(total - 1);
    unsigned explicitCount = 0;
    for (unsigned i = 0; i < MAX_EXPLICIT_POSITIONS; ++i) {
        // The loop does not stop at the first match, because an explicit position may carry the
        // trailing name too: with "file", "mode" and then unlimited "file", position 1 differs, so
        // two positions are copied.
        if (source.name_for_position(i) != trailing) {
            explicitCount = i + 1;
        }
    }
    for (unsigned i = 0; i < explicitCount; ++i) {
        target.add(source.name_for_position(i).c_str(), 1);
    }
    target.add(trailing.c_str(), -1);
}

} // namespace

MainApplicationModule::MainApplicationModule() : MainApplicationModule("MainApplicationModule") {}

MainApplicationModule::MainApplicationModule(const std::string& loggerName)
    : LoggedComponent(loggerName)
{
}

MainApplicationModule::~MainApplicationModule() = default;

// configure() dereferences each parser, so it must not be null.
void MainApplicationModule::registerOptions(const std::shared_ptr<OptionsParser>& parser)
{
    optionParsers_.push_back(parser);
}

// Returns false for --help as well as for errors. Without a settings manager it creates its own.
bool MainApplicationModule::configure(int argc, char** argv,
                                      std::shared_ptr<SettingsManager> settings,
                                      const std::string& settingsPath)
{
    settingsManager_ = settings ? std::move(settings) : std::make_shared<SettingsManager>();

    const unsigned lineLength = po::options_description::m_default_line_length;
    po::options_description visible("Options", lineLength, lineLength / 2);
    // clang-format off
    visible.add_options()
        ("help,h", "Print help message")
        ("algorithm-settings,a", po::value<std::string>(&algorithmSettingsPath_),
            "XML algorithm settings file")
        ("configuration-settings,c", po::value<std::string>(&configurationSettingsPath_),
            "XML configuration settings file. Takes priority over algorithm-settings if there is overlap in "
            "settings.")
        ("log-level", po::value<std::string>(&logLevelText_), "Log level for console output")
        ("log-props", po::value<std::string>(&loggingPropertiesPath_), "Logging properties file");
    // clang-format on
    po::options_description all("Options", lineLength, lineLength / 2);
    po::positional_options_description positional;
    po::variables_map values;

    // Without arguments there is no program name either.
    const bool hasArguments = argc > 0 && argv != nullptr;
    const std::string programName = hasArguments && argv[0] != nullptr ? argv[0] : "";
    // Added before the loop, while visible holds just this module's options. add() copies what is
    // there, so adding it afterwards would enter the parsers' options twice and make their names
    // ambiguous. Hidden options go into all alone: they parse but do not show in the help text.
    all.add(visible);
    for (const auto& parser : optionParsers_) {
        visible.add(parser->visibleOptions());
        all.add(parser->visibleOptions());
        all.add(parser->hiddenOptions());
    }
    for (const auto& parser : optionParsers_) {
        addPositionalOptions(positional, parser->positionalOptions());
    }

    try {
        if (hasArguments) {
            po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(),
                      values);
        }
        // Tested before notify(), which throws on missing required options, so --help works by
        // itself.
        if (values.count(HELP_OPTION) != 0) {
            std::cout << programName << std::endl << visible << std::endl;
            return false;
        }
        // Only now do the bound members, such as configurationSettingsPath_, receive their values.
        po::notify(values);
    } catch (const po::error& e) {
        std::cerr << "ERROR: " << e.what() << std::endl << std::endl << visible << std::endl;
        return false;
    }

    // Runs after notify(), so variables bound by a parser are filled when it validates.
    for (const auto& parser : optionParsers_) {
        try {
            parser->validate(values);
        } catch (const std::exception& e) {
            std::cerr << "ERROR: " << e.what() << std::endl;
            return false;
        }
    }

    // Tests the path rather than the option count, so an empty value is refused too.
    if (configurationSettingsPath_.empty()) {
        std::cerr << "ERROR: "
                  << "the option '--configuration-settings' is required but missing" << std::endl
                  << std::endl
                  << visible << std::endl;
        return false;
    }

    validatedSignal_();

    LoggingManager& logging = LoggingManager::getInstance();
    if (values.count(LOG_LEVEL_OPTION) != 0) {
        const LogLevel level = Logger::getLevelFromString(logLevelText_);
        if (level == LogLevel::notset) {
            std::cerr << "--log-level '" << logLevelText_ << "' is not valid.\n";
            return false;
        }
        logging.setDefaultLogLevel(level);
        std::istringstream consoleOn("logToConsole=true");
        logging.loadProperties(consoleOn);
    }

    // Set before the merges, so that messages about the files can reach this logger.
    settingsManager_->setLogger(logging.getLogger("SettingsManager"));

    // Merged before the configuration file, which can then override it, as the help text promises.
    if (!algorithmSettingsPath_.empty()) {
        getLogger().info("Using algorithm settings file: " + algorithmSettingsPath_);
        if (!mergeSettingsFile(algorithmSettingsPath_)) {
            return false;
        }
    } else {
        getLogger().warn("No algorithm settings file specified; using default settings");
    }

    getLogger().info("Using configuration settings file: " + configurationSettingsPath_);
    if (!mergeSettingsFile(configurationSettingsPath_)) {
        return false;
    }

    // The command line wins over the settings key. This comes after the merges because the key may
    // be in either file.
    if (!loggingPropertiesPath_.empty()) {
        logging.loadProperties(loggingPropertiesPath_);
        getLogger().info("Using logging properties file: " + loggingPropertiesPath_);
    } else if (settingsManager_->exists(LOGGING_PROPS_KEY)) {
        const std::string path = settingsManager_->get<std::string>(LOGGING_PROPS_KEY);
        logging.loadProperties(path);
        getLogger().info("Using logging properties file: " + path);
    }

    if (!settingsPath.empty()) {
        settingsManager_->pathPush(settingsPath);
        // The manager is handed on at that node; put it back however the slots end.
        struct PopOnExit
        {
            SettingsManager& settings;
            ~PopOnExit() { settings.pathPop(); }
        } popOnExit{*settingsManager_};
        // Slots that keep the pointer find the path popped later, so reads relative to
        // settingsPath belong inside the slot.
        this->settings(settingsManager_);
    } else {
        this->settings(settingsManager_);
    }
    return true;
}

// True means only that addXML() did not throw; a throw is printed and becomes false, which ends
// configure().
bool MainApplicationModule::mergeSettingsFile(const std::string& path)
{
    try {
        // A file that cannot be read is reported by the settings store's own
        // log; start-up goes on with what there is.
        settingsManager_->addXML(path);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "Unable to read settings file " << path << std::endl << e.what() << std::endl;
        return false;
    }
}

// Filled at the start of configure(), so it is available even after that returned false.
std::shared_ptr<SettingsManager> MainApplicationModule::getSettingsManager()
{
    return settingsManager_;
}

kcl::Connection MainApplicationModule::connectValidated(const Slot& slot)
{
    return validatedSignal_.connect(slot);
}

kcl::Connection MainApplicationModule::connectSettings(const SettingsSlot& slot)
{
    return settingsSignal_.connect(slot);
}

kcl::Connection MainApplicationModule::connectStart(const Slot& slot)
{
    return startSignal_.connect(slot);
}

kcl::Connection MainApplicationModule::connectStop(const Slot& slot)
{
    return stopSignal_.connect(slot);
}

void MainApplicationModule::start() { startSignal_(); }

void MainApplicationModule::stop() { stopSignal_(); }

void MainApplicationModule::settings(std::shared_ptr<SettingsManager> settings)
{
    settingsSignal_(settings);
}

} // namespace modules
} // namespace korvanta
