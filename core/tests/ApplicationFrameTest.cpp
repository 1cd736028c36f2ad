/*
 * Tests start-up through MainApplicationModule and the signals of LaunchPipeline. The fixture
 * gives each test its own folder with two settings files and a recording log sink, and its
 * configure() turns a list of strings into an argument vector while noting the order of the
 * validated and settings signals. Tests then check the return value, the captured output, the
 * merged settings and the logger levels. Logging is shared by the whole process, so the fixture
 * clears the sinks around each test, and logger names are not reused between tests.
 */
#include "core/ApplicationFrame.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "logging_manager/LoggingManager.h"
#include "settings_manager/SettingsManager.h"
#include "test_support/RecordingSink.h"

namespace po = boost::program_options;

namespace {

using korvanta::SettingsManager;
using korvanta::modules::LaunchPipeline;
using korvanta::modules::MainApplicationModule;
using korvanta::modules::OptionsParser;
using korvanta::test_support::RecordingSink;

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare() clamps the range to a shorter text, which then compares unequal, so no length test
    // is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length test must come first: for a shorter text the subtraction would wrap and compare()
    // would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Settings files and logging properties in a folder of the test's own.
class ApplicationFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep parallel test processes out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvanta_frames_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(folder_);
        // A parameterised test's name contains a slash, as in WritesErrorAndUsage/NoConfiguration,
        // so more than one level may have to be made.
        std::filesystem::create_directories(folder_);
        // Both files define Shared with different values, which shows whose value wins; the other
        // keys show that a file was read at all.
        algorithm_ = write("algorithm.xml",
                           "<Settings><Shared>algorithm</Shared><AlgorithmOnly>1</AlgorithmOnly>"
                           "</Settings>\n");
        configuration_ =
            write("configuration.xml",
                  "<Settings><Shared>configuration</Shared><ConfigurationOnly>2</ConfigurationOnly>"
                  "<Pipeline><Stage><Rate>5</Rate></Stage></Pipeline></Settings>\n");

        LoggingManager& logging = LoggingManager::getInstance();
        logging.drainSinks();
        logging.clearSinks();
        logging.addSink(recorder_, LogLevel::trace);
    }

    void TearDown() override
    {
        LoggingManager& logging = LoggingManager::getInstance();
        // A test may have changed the default level through --log-level, and the manager outlives
        // the test.
        logging.setDefaultLogLevel(LogLevel::info);
        logging.drainSinks();
        logging.clearSinks();
        std::error_code ignored;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string write(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the path is used.
        std::ofstream(path) << content;
        return path.string();
    }

    // Runs configure with "prog" and the given arguments, counting the signals.
    bool configure(const std::vector<std::string>& arguments,
                   std::shared_ptr<SettingsManager> settings = nullptr,
                   const std::string& settingsPath = "")
    {
        std::vector<std::string> all{"prog"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must be complete by now and outlive the call
        // below. The closing null is not counted in the first argument, as with main().
        for (std::string& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // Every call connects two more slots, so a second successful configure() in one test would
        // note each event twice.
        module_.connectValidated([this] { events_.push_back("validated"); });
        module_.connectSettings([this](const std::shared_ptr<SettingsManager>& manager) {
            events_.push_back("settings at " + manager->path());
        });
        return module_.configure(static_cast<int>(all.size()), argv.data(), std::move(settings),
                                 settingsPath);
    }

    std::filesystem::path folder_;
    std::string algorithm_;
    std::string configuration_;
    std::shared_ptr<RecordingSink> recorder_ = std::make_shared<RecordingSink>();
    MainApplicationModule module_;
    std::vector<std::string> events_;
};

// Help goes to standard output, and configure() returns false without raising a signal, though the
// required option is missing.
TEST_F(ApplicationFrameTest, HelpPrintsUsageAndStops)
{
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        events_.clear();
        ::testing::internal::CaptureStdout();
        const bool result = configure({option});
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Checked only after the capture ends, so that failure messages are not swallowed by it.
        EXPECT_FALSE(result);
        EXPECT_TRUE(startsWith(out, "prog\nOptions:\n")) << out;
        EXPECT_TRUE(endsWith(out, "\n\n")) << out;
        for (const char* line :
             {"-h [ --help ]", "Print help message", "-a [ --algorithm-settings ] arg",
              "XML algorithm settings file", "-c [ --configuration-settings ] arg",
              "--log-level arg", "Log level for console output", "--log-props arg",
              "Logging properties file"}) {
            EXPECT_NE(out.find(line), std::string::npos) << line;
        }
        EXPECT_TRUE(events_.empty());
    }
}

// One command line that must be refused. The name becomes part of the test name, so it must be
// unique and made of letters, digits or underscores. The message is the text expected between
// "ERROR: " and the blank line before the usage.
struct RefusalCase
{
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class ApplicationFrameRefusalTest : public ApplicationFrameTest,
                                    public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ApplicationFrameRefusalTest, WritesErrorAndUsage)
{
    const RefusalCase& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        // CONFIG stands for the path of the file written by SetUp, which is unknown when the cases
        // are built.
        arguments.push_back(argument == "CONFIG" ? configuration_ : argument);
    }
    ::testing::internal::CaptureStderr();
    const bool result = configure(arguments);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_TRUE(
        startsWith(err, std::string("ERROR: ") + c.message + "\n\nOptions:\n  -h [ --help ]"))
        << err;
    EXPECT_TRUE(endsWith(err, "\n\n")) << err;
    EXPECT_TRUE(events_.empty());
}

// The expected text names the long option even where the short form was typed, as in MissingValue.
// The stray word is refused because no plug-in here registers a positional option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationFrameRefusalTest,
    ::testing::Values(
        RefusalCase{
            "NoConfiguration", {}, "the option '--configuration-settings' is required but missing"},
        RefusalCase{"OnlyAlgorithm",
                    {"-a", "algorithm.xml"},
                    "the option '--configuration-settings' is required but missing"},
        RefusalCase{"UnknownOption", {"--bogus", "-c", "CONFIG"}, "unrecognised option '--bogus'"},
        RefusalCase{"MissingValue",
                    {"-c"},
                    "the required argument for option '--configuration-settings' is missing"},
        RefusalCase{"UnexpectedPositional",
                    {"-c", "CONFIG", "stray"},
                    "too many positional options have been specified on the command line"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The level is refused after the validated signal but before the settings signal, so one event is
// noted. The message stands alone, without the ERROR prefix or the usage text.
TEST_F(ApplicationFrameTest, RejectsLogLevelAfterValidation)
{
    ::testing::internal::CaptureStderr();
    const bool result = configure({"-c", configuration_, "--log-level", "WARN"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "--log-level 'WARN' is not valid.\n");
    EXPECT_EQ(events_, (std::vector<std::string>{"validated"}));
}

// The accepted level becomes the default of the whole logging manager, which TearDown sets back to
// info.
TEST_F(ApplicationFrameTest, AcceptsLogLevelAsDefault)
{
    ASSERT_TRUE(configure({"-c", configuration_, "--log-level", "debug"}));
    EXPECT_EQ(LoggingManager::getInstance().getDefaultLogLevel(), LogLevel::debug);
}

TEST_F(ApplicationFrameTest, ConfigurationAloneWarnsAndMerges)
{
    ASSERT_TRUE(configure({"--configuration-settings", configuration_}));
    // Validation is announced before the settings, and without a settings path the manager stands
    // at the root element.
    EXPECT_EQ(events_, (std::vector<std::string>{"validated", "settings at Settings"}));
    EXPECT_TRUE(recorder_->contains(
        "warn MainApplicationModule: No algorithm settings file specified; using "
        "default settings"));
    EXPECT_TRUE(recorder_->contains(configuration_));
    const auto settings = module_.getSettingsManager();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->get<std::string>("Shared"), "configuration");
    EXPECT_EQ(settings->get<int>("ConfigurationOnly"), 2);
    EXPECT_FALSE(settings->exists("AlgorithmOnly"));
}

// The manager passed in is filled in place, and the value it held is kept. Shared comes out as
// "algorithm" although -c stands first on the command line, so the argument order does not decide;
// keys found in one file alone arrive from both.
TEST_F(ApplicationFrameTest, AlgorithmFileComesFirst)
{
    auto given = std::make_shared<SettingsManager>();
    given->set<std::string>("Given", "kept");
    ASSERT_TRUE(configure({"-c", configuration_, "-a", algorithm_}, given));
    EXPECT_EQ(module_.getSettingsManager(), given);
    EXPECT_EQ(given->get<std::string>("Given"), "kept");
    EXPECT_EQ(given->get<std::string>("Shared"), "algorithm");
    EXPECT_EQ(given->get<int>("AlgorithmOnly"), 1);
    EXPECT_EQ(given->get<int>("ConfigurationOnly"), 2);
    EXPECT_TRUE(recorder_->contains("info MainApplicationModule: Using algorithm settings file: " +
                                    algorithm_));
    EXPECT_FALSE(recorder_->contains("No algorithm settings file specified"));
}

// Unlike a missing option, a missing file is not refused: both signals fire and a manager is
// there.
TEST_F(ApplicationFrameTest, MissingSettingsFilesDoNotStopStartUp)
{
    const std::string missing = (folder_ / "missing.xml").string();
    ASSERT_TRUE(configure({"-c", missing, "-a", missing}));
    EXPECT_EQ(events_, (std::vector<std::string>{"validated", "settings at Settings"}));
    EXPECT_TRUE(module_.getSettingsManager());
}

TEST_F(ApplicationFrameTest, LoadsLoggingPropertiesFromSettings)
{
    const std::string props =
        write("settings.logging.properties", "FramesPropsFromSettings=error\n");
    const std::string config = write("with_props.xml", "<Settings><LoggingPropsFile>" + props +
                                                           "</LoggingPropsFile></Settings>\n");
    ASSERT_TRUE(configure({"-c", config}));
    EXPECT_EQ(LoggingManager::getInstance().getLogger("FramesPropsFromSettings").getLevel(),
              LogLevel::error);
}

// Each file sets its own logger name. The one from the settings stays at notset, which shows that
// its file was not applied at all rather than merely overridden.
TEST_F(ApplicationFrameTest, CommandLinePropertiesWinOverSettings)
{
    const std::string fromSettings =
        write("settings.logging.properties", "FramesPropsIgnored=error\n");
    const std::string fromCommandLine =
        write("command.logging.properties", "FramesPropsGiven=debug\n");
    const std::string config =
        write("with_props.xml",
              "<Settings><LoggingPropsFile>" + fromSettings + "</LoggingPropsFile></Settings>\n");
    ASSERT_TRUE(configure({"-c", config, "--log-props", fromCommandLine}));
    LoggingManager& logging = LoggingManager::getInstance();
    EXPECT_EQ(logging.getLogger("FramesPropsGiven").getLevel(), LogLevel::debug);
    EXPECT_EQ(logging.getLogger("FramesPropsIgnored").getLevel(), LogLevel::notset);
}

// The settings path moves the manager only for the length of the signal: slots read "Rate"
// relative to Settings.Pipeline.Stage, and afterwards the path is back at Settings. rate starts at
// 0, so 5 proves that the slot ran.
TEST_F(ApplicationFrameTest, SettingsSlotsSeeTheSettingsPath)
{
    int rate = 0;
    module_.connectSettings([&rate](const std::shared_ptr<SettingsManager>& manager) {
        rate = manager->get<int>("Rate");
    });
    ASSERT_TRUE(configure({"-c", configuration_}, nullptr, "Pipeline.Stage"));
    EXPECT_EQ(events_,
              (std::vector<std::string>{"validated", "settings at Settings.Pipeline.Stage"}));
    EXPECT_EQ(rate, 5);
    EXPECT_EQ(module_.getSettingsManager()->path(), "Settings");
}

// An option plug-in with a visible option, a hidden positional one and an
// unlimited trailing positional list.
class RateOptions : public OptionsParser
{
public:
    // Without a refusal text validate() accepts everything; with one it throws that text.
    explicit RateOptions(const char* refusal = nullptr) : refusal_(refusal)
    {
        visible_.add_options()("rate", po::value<int>(), "Frames per second");
        hidden_.add_options()("input", po::value<std::string>(), "Input file")(
            "extra", po::value<std::vector<std::string>>(), "Further files");
        // The first positional word goes to input; -1 lets extra take all the rest.
        positional_.add("input", 1).add("extra", -1);
    }

    po::options_description& visibleOptions() override { return visible_; }
    po::options_description& hiddenOptions() override { return hidden_; }
    po::positional_options_description& positionalOptions() override { return positional_; }
    void validate(po::variables_map& values) override
    {
        // Counted before the throw, so that a refusing plug-in also shows it was called.
        ++validations;
        if (refusal_ != nullptr) {
            throw InvalidInputError(refusal_);
        }
        rate = values.count("rate") != 0 ? values["rate"].as<int>() : 0;
        input = values.count("input") != 0 ? values["input"].as<std::string>() : "";
        if (values.count("extra") != 0) {
            extra = values["extra"].as<std::vector<std::string>>();
        }
    }

    int validations = 0;
    int rate = 0;
    std::string input;
    std::vector<std::string> extra;

private:
    const char* refusal_;
    po::options_description visible_{"Rate options"};
    po::options_description hidden_;
    po::positional_options_description positional_;
};

TEST_F(ApplicationFrameTest, PluginOptionsAreParsedAndValidated)
{
    auto plugin = std::make_shared<RateOptions>();
    module_.registerOptions(plugin);
    // The option takes 7, in.bin fills the single input place, and e1 and e2 go to extra.
    ASSERT_TRUE(configure({"-c", configuration_, "--rate", "7", "in.bin", "e1", "e2"}));
    EXPECT_EQ(plugin->validations, 1);
    EXPECT_EQ(plugin->rate, 7);
    EXPECT_EQ(plugin->input, "in.bin");
    EXPECT_EQ(plugin->extra, (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(ApplicationFrameTest, PluginVisibleOptionsAppearInUsage)
{
    module_.registerOptions(std::make_shared<RateOptions>());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(configure({"--help"}));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("--rate arg"), std::string::npos) << out;
    EXPECT_NE(out.find("Frames per second"), std::string::npos) << out;
    // Hidden options still parse, but the usage text leaves them out.
    EXPECT_EQ(out.find("--input"), std::string::npos) << out;
}

// Plug-ins are validated in the order registered, and the first refusal ends the run: the second
// is not asked and the validated signal does not fire. The output is one line, without usage text,
// unlike a parsing error.
TEST_F(ApplicationFrameTest, PluginRefusalStopsLaterPlugins)
{
    auto refusing = std::make_shared<RateOptions>("x");
    auto later = std::make_shared<RateOptions>();
    module_.registerOptions(refusing);
    module_.registerOptions(later);
    ::testing::internal::CaptureStderr();
    const bool result = configure({"-c", configuration_});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "ERROR: Invalid input : x\n");
    EXPECT_EQ(refusing->validations, 1);
    EXPECT_EQ(later->validations, 0);
    EXPECT_TRUE(events_.empty());
}

TEST(InvalidInputErrorTest, PrefixesText)
{
    const OptionsParser::InvalidInputError error("rate must be positive");
    EXPECT_STREQ(error.what(), "Invalid input : rate must be positive");
}

// Slots run in the order connected. stop() does not hold back after an earlier stop, so its slots
// run again on the second call.
TEST(MainApplicationModuleTest, StartAndStopFireInConnectionOrder)
{
    MainApplicationModule module;
    std::vector<std::string> events;
    module.connectStart([&events] { events.push_back("start 1"); });
    module.connectStop([&events] { events.push_back("stop 1"); });
    module.connectStart([&events] { events.push_back("start 2"); });
    module.connectStop([&events] { events.push_back("stop 2"); });
    module.start();
    module.stop();
    module.stop();
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "start 2", "stop 1", "stop 2", "stop 1",
                                                "stop 2"}));
}

// A stage that fills the two connection lists as a real stage would.
class RecordingStage : public LaunchPipeline
{
public:
    RecordingStage() : LaunchPipeline("RecordingStage") {}

    // Connections in this list are cut before the stop signal is raised, those in the other list
    // only after it.
    void keepUntilStop(const korvanta::kcl::Connection& connection)
    {
        connections_.push_back(connection);
    }
    void keepThroughStop(const korvanta::kcl::Connection& connection)
    {
        stopConnections_.push_back(connection);
    }
};

TEST(LaunchPipelineTest, StopCutsConnectionsAroundTheStopSignal)
{
    // events and upstream are declared outside the block because the destructor's stop still runs
    // the slot that uses them.
    std::vector<std::string> events;
    korvanta::kcl::Signal<> upstream;
    {
        RecordingStage stage;
        stage.connectStart([&events] { events.push_back("start"); });
        stage.connectStop([&events, &upstream] {
            events.push_back("stop");
            // The first list is cut already, the second still hears.
            upstream();
        });
        stage.keepUntilStop(upstream.connect([&events] { events.push_back("cut before stop"); }));
        stage.keepThroughStop(upstream.connect([&events] { events.push_back("cut after stop"); }));

        stage.start();
        upstream();
        stage.stop();
        upstream();
        EXPECT_EQ(events, (std::vector<std::string>{"start", "cut before stop", "cut after stop",
                                                    "stop", "cut after stop"}));
        events.clear();
        // A second stop raises the stop signal again, but its call of upstream reaches no slot.
        stage.stop();
        EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
        // Emptied so that what is found after the block can only come from the destructor.
        events.clear();
    }
    // The destructor stops once more.
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
}

TEST(LaunchPipelineTest, SettingsSignalHandsOnTheManager)
{
    LaunchPipeline stage;
    auto given = std::make_shared<SettingsManager>();
    std::shared_ptr<SettingsManager> received;
    stage.connectSettings(
        [&received](const std::shared_ptr<SettingsManager>& manager) { received = manager; });
    stage.settings(given);
    EXPECT_EQ(received, given);
}

} // namespace
