/*
 * Checks what copies of a SettingsManager share with their source. A copy starts at the source's
 * current node and writes into the source's tree, but nodes that it pushed and never filled
 * disappear again, even when a read throws halfway. Readers can therefore move a copy about and
 * leave the caller's path alone. Most checks compare the JSON text of the source with an expected
 * or earlier one.
 */
#include "TestText.h"

#include <settings_manager/SettingsHelpers.h>
#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>

using korvanta::SettingsManager;
namespace utils = korvanta::utils;
namespace pt = boost::property_tree;

namespace {

// Reads a position the way the pose reader does: through a copy that starts
// at the caller's current node.
Eigen::Vector3f readPosition(const SettingsManager& settings)
{
    SettingsManager cursor(settings);
    cursor.pathPush("Position");
    const Eigen::Vector3f position = utils::getVector3f(cursor);
    // Skipped when getVector3f throws; the destruction of cursor then has to take the pushed
    // "Position" out of the caller's tree.
    cursor.pathPop();
    return position;
}

} // namespace

TEST(SettingsCopy, ACopyStartsAtTheSourcesNodeAndWritesThere)
{
    SettingsManager source;
    source.pathPush("a");
    SettingsManager copy(source);
    EXPECT_EQ("Settings.a", copy.path());
    copy.set<int>("v", 1);
    EXPECT_EQ(1, source.get<int>("v"));
    EXPECT_FALSE(copy.exists("w"));

    // Going to the root ends the sharing: "w" appears only in the copy's tree, which holds "a"
    // without the "v" written before, and the source keeps its own.
    copy.pathResetToRoot();
    copy.set<int>("w", 2);
    EXPECT_EQ("{\"Settings\":{\"a\":{\"v\":\"1\"}}}", jsonOf(source));
    EXPECT_EQ("{\"Settings\":{\"a\":\"\",\"w\":\"2\"}}", jsonOf(copy));

    SettingsManager assigned;
    // Assignment has to link to the source's node just as copy construction does.
    assigned = source;
    EXPECT_EQ("Settings.a", assigned.path());
    assigned.set<int>("x", 3);
    EXPECT_EQ(3, source.get<int>("x"));
}

TEST(SettingsCopy, AFailedReadThroughACopyLeavesTheCallersTree)
{
    SettingsManager source;
    source.pathPush("Pose");
    source.set<std::string>("orientationMethod", "quaternion");
    const std::string before = jsonOf(source);

    // "Pose" has no "Position", so the read throws while the copy still stands on a node it
    // pushed.
    EXPECT_THROW(readPosition(source), pt::ptree_bad_path);
    EXPECT_EQ(before, jsonOf(source));
    EXPECT_EQ("Settings.Pose", source.path());

    // Nested pushes and indexed appends through a copy are undone as well.
    {
        // The block ends the cursor's life before the comparison, since the pushed nodes are only
        // undone then.
        SettingsManager cursor(source);
        cursor.pathPush("Transforms.deeper");
        cursor.pathPush("Transform", 0, nullptr);
        EXPECT_THROW(cursor.get<std::string>("fromFrameName"), pt::ptree_bad_path);
    }
    EXPECT_EQ(before, jsonOf(source));
    {
        SettingsManager cursor(source);
        cursor.pathPush("Transforms");
        EXPECT_EQ(0, cursor.getChildCount("Transform"));
        // Here the pop is enough: the empty "Transforms" must be gone while the cursor still
        // exists.
        cursor.pathPop();
        EXPECT_EQ(before, jsonOf(source));
    }

    // A position that is there is read without changing anything.
    source.pathPush("Position");
    utils::setVector3f(source, Eigen::Vector3f(1.0F, 2.0F, 3.0F));
    source.pathPop();
    const std::string withPosition = jsonOf(source);
    EXPECT_EQ(Eigen::Vector3f(1.0F, 2.0F, 3.0F), readPosition(source));
    EXPECT_EQ(withPosition, jsonOf(source));
}

TEST(SettingsCopy, NodesACopyFilledStayInTheSource)
{
    SettingsManager source;
    {
        SettingsManager cursor(source);
        cursor.pathPush("made.inner");
        cursor.set<int>("v", 1);
        cursor.pathPop();
        // Pushed but neither filled nor popped, so it must vanish with the cursor, while
        // "made.inner" stays because it received a value.
        cursor.pathPush("empty");
    }
    EXPECT_EQ("{\"Settings\":{\"made\":{\"inner\":{\"v\":\"1\"}}}}", jsonOf(source));
}
