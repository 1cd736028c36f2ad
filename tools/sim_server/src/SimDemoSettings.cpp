/*
 * Fills a SimState with a fixed set of demonstration settings. fillDemoSettings turns each row of
 * the SETTINGS table into a small tree object and hangs it into state.settings at the row's dotted
 * path. It also stores a ready-made JSON text as the reply to the simplified settings command,
 * whose paths repeat some of those in the table.
 */
#include "SimDemoSettings.h"

#include <grpc_client/JsonCommandCatalogue.h>

#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {

namespace pt = boost::property_tree;

struct DemoSetting
{
    const char* path; ///< below "Settings", dot-separated
    const char* value;
    const char* type;
    const char* text;
    const char* min; ///< empty: no range
    const char* max;
};

// Groups "Server", "Tracking" and "Clustering", with the nested groups
// "Tracking.Filter" and "Clustering.GroundRemoval". "Tracking.enabled" and
// "Tracking.Filter.enabled" share their name; the nested group sorts first.
const DemoSetting SETTINGS[] = {
    {"Server.Name", "Demo site", "text", "Name the server reports to its clients.", "", ""},
    {"Server.FrameRate", "10", "int", "Frames per second the server publishes.", "1", "20"},
    {"Server.Units", "metric", "option", "Units of the published measurements: metric or imperial",
     "", ""},
    {"Tracking.enabled", "true", "bool", "Follow the detected objects from frame to frame.", "",
     ""},
    {"Tracking.MaxObjects", "200", "int",
     "Largest number of objects tracked at once.\nFurther objects are left untracked\n"
     "until a tracked one is lost.",
     "1", "1000"},
    {"Tracking.Filter.enabled", "true", "bool", "Smooth the tracks with the motion filter.", "",
     ""},
    {"Tracking.Filter.Gain", "0.35", "float", "Weight of a new measurement in the smoothed track.",
     "0", "1"},
    {"Clustering.Tolerance", "0.25", "double",
     "Largest gap between points of one object, in metres.", "0.05", "2.0"},
    {"Clustering.MinPoints", "12", "int", "Fewest points that make an object.", "3", "500"},
    {"Clustering.GroundRemoval.enabled", "true", "bool",
     "Remove the ground points before clustering.", "", ""},
    {"Clustering.GroundRemoval.Height", "0.2", "double", "Height up to which a point is ground.",
     "0", "1"},
};

// Two- and three-element paths, the doubly named "enabled" among them.
const char* const SIMPLIFIED_REPLY = R"({"reply":"OK","result":{"settings":[
{"value":{"path":"Server.FrameRate","display_name":"Frame rate",
 "description":"Frames per second\n  the server publishes"}},
{"value":{"path":"Tracking.enabled","display_name":"Tracking",
 "description":"Follow the detected objects"}},
{"value":{"path":"Tracking.Filter.enabled","display_name":"Track smoothing",
 "description":"Smooth the tracks\n  with the motion filter"}},
{"value":{"path":"Clustering.GroundRemoval.Height","display_name":"Ground height",
 "description":"Height up to which a point is ground, in metres."}}
]}})";

} // namespace

void fillDemoSettings(SimState& state)
{
    for (const DemoSetting& setting : SETTINGS) {
        pt::ptree object;
        object.put("value", setting.value);
        object.put("type", setting.type);
        object.put("text", setting.text);
        // min decides for both bounds, so a row has to give either both or neither.
        if (*setting.min != '\0') {
            object.put("min", setting.min);
            object.put("max", setting.max);
        }
        // put_child splits the path at its dots and creates groups that do not exist yet:
        // "Tracking.Filter.Gain" lands in Filter inside Tracking. A path already present is
        // replaced, so filling twice leaves no duplicates.
        state.settings.put_child(setting.path, object);
    }
    // The raw string keeps \n as a backslash and an n, which a JSON reader turns into a line
    // break. In the table above the same characters are real line breaks already.
    state.jsonReplies[json::JsonCommandCatalogue::getSimplifiedSettings.id] = SIMPLIFIED_REPLY;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
