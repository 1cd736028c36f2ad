/*
 * Pins down how the settings cursor moves and what each move does to the tree. Pushes enter or
 * create nodes and record one undo step each, which pops take back; other calls address nodes from
 * the root and may reset the cursor. Most tests therefore check path() for the cursor and the
 * tree's JSON text or child counts for the data, as either can go wrong alone. Refused calls,
 * resets with pushes outstanding and moved-from managers are covered too.
 */
#include "PtreeErrors.h"
#include "TestText.h"

#include <settings_manager/SettingsManager.h>

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>

#include <functional>
#include <string>

using korvanta::SettingsManager;
namespace pt = boost::property_tree;

namespace {

using korvanta::test::errorOf;

// Settings holding two "Zone" children with the texts z0 and z1.
void addTwoZones(SettingsManager& settings)
{
    // add appends a sibling even when the name exists, whereas set would overwrite the first Zone.
    settings.add<std::string>("Zone", "z0");
    settings.add<std::string>("Zone", "z1");
}

} // namespace

TEST(SettingsPath, NewManagerStandsAtItsOnlyRootNode)
{
    SettingsManager settings;
    EXPECT_EQ("Settings", settings.path());
    EXPECT_EQ("{\"Settings\":\"\"}", jsonOf(settings));
    EXPECT_EQ("", settings.getLastError());
}

// A push is undone as a whole: "a.b.c" enters three nodes but takes one pop. Popping moves only
// the cursor, so the created nodes stay in the tree.
TEST(SettingsPath, DottedPushCreatesNodesAndOnePopUndoesIt)
{
    SettingsManager settings;
    EXPECT_EQ("Settings.a.b.c", settings.pathPush("a.b.c"));
    EXPECT_EQ("Settings", settings.pathPop());
    EXPECT_EQ("{\"Settings\":{\"a\":{\"b\":{\"c\":\"\"}}}}", jsonOf(settings));

    // Empty pieces are dropped; an existing node is entered, not duplicated.
    EXPECT_EQ("Settings.a.b", settings.pathPush("a..b."));
    // An empty push stays in place but still records a step. That is why the next pop returns
    // "Settings.a.b" again and only the second one reaches the root.
    EXPECT_EQ("Settings.a.b", settings.pathPush(""));
    EXPECT_EQ("Settings.a.b", settings.pathPop());
    EXPECT_EQ("Settings", settings.pathPop());
    EXPECT_EQ("Settings", settings.pathPop()); // at the root: nothing to undo
    EXPECT_EQ("{\"Settings\":{\"a\":{\"b\":{\"c\":\"\"}}}}", jsonOf(settings));
}

// With n children of the name, an index below n enters that child, n appends a new one, and
// anything else throws.
TEST(SettingsPath, IndexedPushEntersAppendsOrRefuses)
{
    SettingsManager settings;
    addTwoZones(settings);

    pt::ptree copied;
    // The last argument receives a copy of the entered node; nullptr skips that.
    EXPECT_EQ("Settings.Zone", settings.pathPush("Zone", 1, &copied));
    // An empty key addresses the current node's own text.
    EXPECT_EQ("z1", settings.get<std::string>(""));
    EXPECT_EQ("z1", copied.data());
    settings.pathPop();

    // Two Zones exist, so index 2 is the next free place and creates a third.
    EXPECT_EQ("Settings.Zone", settings.pathPush("Zone", 2, nullptr));
    settings.set<std::string>("", "z2");
    settings.pathPop();
    EXPECT_EQ(3, settings.getChildCount("Zone"));
    EXPECT_EQ("z2", settings.getAtIndex<std::string>("Zone", 2));

    struct Case
    {
        int index;
        const char* error;
    };
    // Three Zones exist by now, so 3 would append and 4 is the first index refused. The smallest
    // int is written as a subtraction because 2147483648 does not fit an int literal.
    for (const Case& bad :
         {Case{4, "Cannot access 4 with node named Zone"},
          Case{-1, "Cannot access -1 with node named Zone"},
          Case{-2147483647 - 1, "Cannot access -2147483648 with node named Zone"}}) {
        EXPECT_EQ(bad.error, errorOf([&] { settings.pathPush("Zone", bad.index, nullptr); }));
        EXPECT_EQ("Settings", settings.path());
        EXPECT_EQ(3, settings.getChildCount("Zone"));
    }
    // Nothing was recorded by the refused pushes: one push, one pop.
    settings.pathPush("x");
    EXPECT_EQ("Settings", settings.pathPop());
}

// The indexed push creates one child whose key is literally "a.b", though path() prints it like
// two nested nodes. getChildCount also takes the name as one key and finds it, while exists splits
// it at the dot and finds nothing.
TEST(SettingsPath, IndexedPushTakesTheNameAsOneKey)
{
    SettingsManager settings;
    settings.pathPush("a.b", 0, nullptr);
    EXPECT_EQ("Settings.a.b", settings.path());
    settings.pathPop();
    EXPECT_EQ(1, settings.getChildCount("a.b"));
    EXPECT_FALSE(settings.exists("a.b"));
    EXPECT_TRUE(settings.exists(""));
    EXPECT_EQ(0, settings.getChildCount("missing"));
}

TEST(SettingsPath, ArrayElementsLeaveNoSeparatorInThePath)
{
    // The property tree keeps JSON array elements as children with empty keys. They are reached by
    // an empty name plus an index, and path() adds no trailing dot for them.
    SettingsManager settings = fromJson("{\"Settings\":{\"Points\":[\"1\",\"2\"]}}");
    settings.pathPush("Points");
    EXPECT_EQ("Settings.Points", settings.pathPush("", 1, nullptr));
    EXPECT_EQ("2", settings.get<std::string>(""));
}

// The path is resolved from the root, whatever the cursor. A successful delete sends the cursor
// back to the root, since its node may be gone; a failed one leaves it alone.
TEST(SettingsPath, DeletePathErasesEveryLeafOfThatName)
{
    SettingsManager settings;
    settings.add<std::string>("a.b", "1");
    settings.add<std::string>("a.b", "2");
    settings.set<std::string>("a.c", "3");
    settings.pathPush("a.c");

    EXPECT_FALSE(settings.deletePath("x"));
    EXPECT_EQ("Settings.a.c", settings.path());
    EXPECT_FALSE(settings.deletePath("a.missing"));

    // Both b nodes go in one call, while their sibling c stays.
    EXPECT_TRUE(settings.deletePath("a.b"));
    EXPECT_EQ("Settings", settings.path());
    EXPECT_EQ("{\"Settings\":{\"a\":{\"c\":\"3\"}}}", jsonOf(settings));

    // Deleting the node the cursor stood on leaves a usable cursor.
    settings.pathPush("a.c");
    EXPECT_TRUE(settings.deletePath("a"));
    EXPECT_EQ("Settings", settings.path());
    settings.set<int>("n", 1);
    EXPECT_EQ("{\"Settings\":{\"n\":\"1\"}}", jsonOf(settings));
}

TEST(SettingsPath, RootAddressedChildrenAndCurrentChildren)
{
    SettingsManager settings;
    pt::ptree first;
    first.put("v", "1");
    pt::ptree second;
    second.put("v", "2");

    settings.pathPush("deep");
    // Although the cursor is in "deep", the child lands directly under the root and the cursor
    // moves there.
    settings.putChild("a", first);
    EXPECT_EQ("Settings", settings.path());
    // The second put replaces the first child instead of adding one. The returned reference is to
    // the stored node, so "w" appears in the tree.
    settings.putChild("a", second).put("w", "3");
    EXPECT_EQ(1, settings.getChildCount("a"));
    EXPECT_EQ("2", settings.get<std::string>("a.v"));
    EXPECT_EQ("3", settings.get<std::string>("a.w"));

    settings.addChild("b", first);
    settings.addChild("b", second);
    EXPECT_EQ(2, settings.getChildCount("b"));

    settings.pathPush("deep");
    // Unlike putChild, these work from the cursor, so the nodes end up under deep.x. The second
    // put_child overwrites v with 2, then add_child appends a sibling with v 1, giving two y nodes
    // in that order.
    settings.put_child("x.y", first);
    settings.put_child("x.y", second);
    settings.add_child("x.y", first);
    const auto x = settings.getChildOptional("deep.x");
    ASSERT_TRUE(x);
    ASSERT_EQ(2U, x->size());
    EXPECT_EQ("2", x->front().second.get<std::string>("v"));
    EXPECT_EQ("1", x->back().second.get<std::string>("v"));
    // Returns how many children were erased, so repeating the call gives 0.
    EXPECT_EQ(1, settings.deleteChild("x"));
    EXPECT_EQ(0, settings.deleteChild("x"));

    // Root-addressed lookups ignore the cursor.
    ASSERT_TRUE(settings.getChildOptional("a.v"));
    EXPECT_EQ("2", settings.getChildOptional("a.v")->data());
    EXPECT_FALSE(settings.getChildOptional("v"));
    EXPECT_EQ("Settings.deep", settings.path());
}

TEST(SettingsPath, SetRootRefusesTheEmptyNameAndOtherwiseSwitches)
{
    SettingsManager settings;
    settings.pathPush("a");
    // The refusal must come before the cursor is touched, as the unchanged path shows.
    EXPECT_EQ("Cannot set root with empty path", errorOf([&] { settings.pathSetRoot(""); }));
    EXPECT_EQ("Settings.a", settings.path());

    // The new root is created beside "Settings", which keeps its data. From here on a reset leads
    // to "Other".
    EXPECT_EQ("Other", settings.pathSetRoot("Other"));
    settings.set<int>("n", 1);
    EXPECT_EQ("{\"Settings\":{\"a\":\"\"},\"Other\":{\"n\":\"1\"}}", jsonOf(settings));
    EXPECT_EQ("Other", settings.pathResetToRoot());
    EXPECT_EQ("{\"Settings\":{\"a\":\"\"},\"Other\":{\"n\":\"1\"}}", jsonOf(settings));
}

TEST(SettingsPath, PopAfterAResetInsideAPushKeepsTheRoot)
{
    SettingsManager settings;
    settings.pathPush("a.b");
    settings.pathPush("c");
    settings.putChild("x", pt::ptree()); // resets to the root with two pushes outstanding
    // The two outstanding pushes and one extra pop must all end at the root, without stepping back
    // to positions recorded before the reset.
    EXPECT_EQ("Settings", settings.pathPop());
    EXPECT_EQ("Settings", settings.pathPop());
    EXPECT_EQ("Settings", settings.pathPop());
    // Writing and reading a value proves that the cursor still refers to a live node, not just
    // that its path text is right.
    settings.set<int>("n", 1);
    EXPECT_EQ(1, settings.get<int>("n"));
}

// The cursor refers into the tree, so a move has to carry tree, cursor and recorded pushes
// together. Writing after each move would expose a cursor still tied to the old object.
TEST(SettingsPath, MoveKeepsTheCursorValid)
{
    SettingsManager source;
    source.pathPush("a.b");
    source.set<int>("n", 1);

    SettingsManager moved(std::move(source));
    EXPECT_EQ("Settings.a.b", moved.path());
    EXPECT_EQ(1, moved.get<int>("n"));
    moved.set<int>("m", 2);
    // Adds a second undo step without moving, so the first pop after the assignment stays at
    // "Settings.a.b" and the second reaches the root.
    EXPECT_EQ("Settings.a.b", moved.pathPush(""));

    SettingsManager assigned;
    assigned = std::move(moved);
    EXPECT_EQ(2, assigned.get<int>("m"));
    EXPECT_EQ("Settings.a.b", assigned.pathPop());
    EXPECT_EQ("Settings", assigned.pathPop());
    EXPECT_EQ("{\"Settings\":{\"a\":{\"b\":{\"n\":\"1\",\"m\":\"2\"}}}}", jsonOf(assigned));

    // The sources are left as new managers.
    EXPECT_EQ("Settings", source.path());
    EXPECT_EQ("{\"Settings\":\"\"}", jsonOf(source));
    EXPECT_EQ("{\"Settings\":\"\"}", jsonOf(moved));
}
