// Evaluation fields and their quad tree: which zones may hold a point.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <settings_manager/SettingsManager.h>

#include <test_support/RandomZones.h>
#include <test_support/ZoneBuilders.h>

#include "zone_detector/EvaluationField.h"
#include "zone_detector/Sector.h"
#include "zone_detector/Zone3dBase.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;
using korvanta::test_support::RandomZones;
using Indices = std::vector<std::size_t>;

namespace {

// x and y give the lower left corner, not the centre, so box(5, 5, 1, 1) reaches from 5 to 6.
std::shared_ptr<Zone3dBase> box(double x, double y, double w, double h)
{
    return korvanta::test_support::boxZone("box", x, y, w, h);
}

bool holds(const Indices& indices, std::size_t slot)
{
    return std::find(indices.begin(), indices.end(), slot) != indices.end();
}

} // namespace

TEST(EvaluationFieldTree, FewZonesShareOneLeaf)
{
    EvaluationField field(4);
    EXPECT_EQ(field.size(), 4u);
    EXPECT_TRUE(field.getPossibleZoneIndices(0, 0).empty()); // no tree yet
    field.setZone(0, box(0, 0, 1, 1));
    field.setZone(3, box(5, 5, 1, 1));
    // Indices are slot numbers, and the empty slots 1 and 2 are skipped.
    EXPECT_EQ(field.getValidZoneIndices(), (Indices{0, 3}));
    // (3,3) lies in neither zone. Candidates are only zones that may hold the point, so callers
    // still have to test each one exactly.
    EXPECT_EQ(field.getPossibleZoneIndices(3, 3), (Indices{0, 3}));
    // The union of both zones reaches from 0 to 6 and its upper edge belongs to it. At 6.5 the
    // point is outside and nothing is offered.
    EXPECT_EQ(field.getPossibleZoneIndices(6, 6), (Indices{0, 3}));
    EXPECT_TRUE(field.getPossibleZoneIndices(6.5f, 6).empty());
    EXPECT_TRUE(field.getPossibleZoneIndices(-0.1f, 0).empty());
}

TEST(EvaluationFieldTree, EmptyFieldAnswersNothing)
{
    EvaluationField field(3);
    // A zone object without a shape counts as invalid just like a null pointer, so the field has
    // no extent to build a tree over.
    field.setZones({nullptr, std::make_shared<Zone3dBase>(), nullptr});
    EXPECT_TRUE(field.getValidZoneIndices().empty());
    EXPECT_TRUE(field.getPossibleZoneIndices(0, 0).empty());
    EXPECT_TRUE(field.getPossibleZoneIndices(1, 1).empty());
}

TEST(EvaluationFieldTree, ZonesCoveringOneQuarterStayTogether)
{
    EvaluationField field(5);
    for (std::size_t i = 0; i < 5; ++i) {
        // All five reach into the lower-left quarter of the union box.
        field.setZone(i, box(0, 0, 2 + static_cast<double>(i) * 2, 2 + static_cast<double>(i) * 2));
    }
    // Only the largest zone, from 0 to 10, holds (9,9), yet all five are offered. Since they all
    // touch the lower left quarter, splitting would not thin it out, and they stay in one leaf.
    EXPECT_EQ(field.getPossibleZoneIndices(9, 9), (Indices{0, 1, 2, 3, 4}));
    EXPECT_EQ(field.getPossibleZoneIndices(0.5f, 0.5f), (Indices{0, 1, 2, 3, 4}));
}

TEST(EvaluationFieldTree, QuartersSeparateZones)
{
    EvaluationField field(6);
    field.setZone(0, box(0, 0, 1, 1));     // lower left
    field.setZone(1, box(9, 0, 1, 1));     // lower right
    field.setZone(2, box(8, 8, 1, 1));     // upper right
    field.setZone(3, box(9, 9, 1, 1));     // upper right
    field.setZone(4, box(0.5, 0.5, 1, 1)); // lower left
    EXPECT_EQ(field.getPossibleZoneIndices(0.2f, 0.2f), (Indices{0, 4}));
    EXPECT_EQ(field.getPossibleZoneIndices(9.5f, 0.5f), (Indices{1}));
    // Zone 2 ends at 9 and does not hold this point. Two zones in a quarter are few enough to
    // share it without another split.
    EXPECT_EQ(field.getPossibleZoneIndices(9.5f, 9.5f), (Indices{2, 3}));
    // Exactly on the centre lines: lower left, then lower right for x beyond the centre.
    EXPECT_EQ(field.getPossibleZoneIndices(5, 5), (Indices{0, 4}));
    // y = 5 is exactly the centre and counts as the lower half, while x = 6 is beyond the centre
    // and selects the right.
    EXPECT_EQ(field.getPossibleZoneIndices(6, 5), (Indices{1}));
    // Inside the box but in a quarter no zone touches.
    EXPECT_TRUE(field.getPossibleZoneIndices(0.5f, 9.5f).empty());
}

TEST(EvaluationFieldTree, SlotChanges)
{
    EvaluationField field(3);
    const auto zone = box(0, 0, 1, 1);
    field.setZone(2, zone);
    field.setZone(7, box(5, 5, 1, 1)); // out of range: ignored
    EXPECT_EQ(field.getValidZoneIndices(), (Indices{2}));
    // A slot out of range reads as null, the same as an empty one, and does not throw.
    EXPECT_EQ(field.getZone(7), nullptr);

    // The zone held in slot 2 ends up in slot 0 and leaves slot 2 empty, so the arguments do not
    // read as from and to.
    field.moveZone(0, 2);
    EXPECT_EQ(field.getZone(0), zone);
    EXPECT_EQ(field.getZone(2), nullptr);
    EXPECT_EQ(field.getValidZoneIndices(), (Indices{0}));
    field.moveZone(1, 1);
    // Slot 5 does not exist. The call must do nothing, and above all must not clear slot 0.
    field.moveZone(0, 5);
    EXPECT_EQ(field.getZone(0), zone);

    field.setZoneName(0, "renamed");
    // The field shares the zone with the caller, so a name set through the field is seen through
    // the caller's pointer too.
    EXPECT_EQ(zone->getName(), "renamed");
    field.setZone(0, nullptr);
    EXPECT_TRUE(field.getValidZoneIndices().empty());

    field.name = "moved";
    EvaluationField moved(std::move(field));
    EXPECT_EQ(moved.name, "moved");
    EXPECT_EQ(moved.size(), 3u);
}

// A sector holding whole quarters must still be offered there, although its
// own intersects() is false for a polygon lying wholly inside it.
TEST(EvaluationFieldTree, SectorHoldingAQuarterIsACandidate)
{
    const std::vector<std::shared_ptr<Zone3dBase>> zones{
        std::make_shared<Zone3dBase>(
            std::make_shared<Sector>("disc", 0.0, 0.0, 100.0, Point(5, 5))),
        box(1, 1, 1, 1), box(8, 1, 1, 1), box(1, 8, 1, 1), box(8, 8, 1, 1)};
    // The tree is built directly over 0 to 10. A field would use the union box of its zones, which
    // the disc would stretch far beyond the quarters tested here.
    QuadTree tree(0, 0, 10, 10);
    tree.addZones(zones, {0, 1, 2, 3, 4});
    // The disc in slot 0 is offered in both quarters, next to the one small box that touches each
    // of them.
    EXPECT_EQ(tree.getPossibleZoneIndices(7, 7), (Indices{0, 4}));
    EXPECT_EQ(tree.getPossibleZoneIndices(3, 3), (Indices{0, 1}));
    EXPECT_TRUE(tree.contains(10, 0));
    EXPECT_FALSE(tree.contains(10.01f, 0));
}

// For random zones and points, every zone that holds a point is offered for it.
TEST(EvaluationFieldTree, EveryHoldingZoneIsACandidate)
{
    RandomZones zones(20260612, -50.0, 50.0, 0.5, 15.0);
    for (int round = 0; round < 20; ++round) {
        const std::size_t slots = 12;
        EvaluationField field(slots);
        for (std::size_t slot = 0; slot < slots; ++slot) {
            // A zone is drawn for slot 5 as well, although it is not used, so that leaving a gap
            // among the slots does not shift the zones that follow.
            const auto zone = zones.next();
            if (slot != 5) {
                field.setZone(slot, zone);
            }
        }
        for (int i = 0; i < 400; ++i) {
            const Point p = zones.point();
            // The point is rounded to float once, and both the tree and the zone are asked about
            // the rounded one. Otherwise a point close to an edge could be inside for one and
            // outside for the other.
            const float px = static_cast<float>(p.x());
            const float py = static_cast<float>(p.y());
            const Indices& candidates = field.getPossibleZoneIndices(px, py);
            for (std::size_t slot = 0; slot < slots; ++slot) {
                const auto zone = field.getZone(slot);
                // The check goes one way only: a candidate that does not hold the point is
                // allowed, a holding zone that is missing is not.
                if (zone && zone->getZone2d()->within(Point(px, py))) {
                    EXPECT_TRUE(holds(candidates, slot))
                        << "round " << round << " slot " << slot << " point " << px << "," << py;
                }
            }
        }
    }
}

TEST(EvaluationFieldSettings, LoadsZonesIntoTheirSlots)
{
    SettingsManager settings;
    settings.pathPush("EvaluationField");
    settings.set<int>("index", 4);
    settings.pathPush("Zone", 0, nullptr);
    // This index picks the slot. The node is the first Zone in the settings, yet it has to land in
    // slot 2.
    settings.set<int>("index", 2);
    box(0, 0, 2, 2)->save(settings);
    // Must come after save(), which writes the zone's own name, box, into the same node.
    settings.set<std::string>("name", "entry");
    settings.pathPop();

    EvaluationField field(3);
    field.loadSettings(settings);
    // The name is put together from the fixed word and the index 4 set above.
    EXPECT_EQ(field.name, "EvaluationField4");
    EXPECT_EQ(field.getValidZoneIndices(), (Indices{2}));
    EXPECT_EQ(field.getZone(2)->getName(), "entry");
    EXPECT_EQ(settings.path(), "Settings.EvaluationField");

    // Opens the Zone node written before and changes its index. With 3 slots the last valid index
    // is 2, so 3 is the first to be refused.
    settings.pathPush("Zone", 0, nullptr);
    settings.set<int>("index", 3);
    settings.pathPop();
    EvaluationField refused(3);
    try {
        refused.loadSettings(settings);
        FAIL() << "a zone index past the slots must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "<Zone> index 3 in eval field EvaluationField4 is outside the 3 zone slots");
    }
    // The path must be restored even when loading throws. The next pathPush is relative and would
    // otherwise land inside the Zone node.
    EXPECT_EQ(settings.path(), "Settings.EvaluationField");
    settings.pathPush("Zone", 0, nullptr);
    // A negative index has to be refused as well and must not turn into some slot on conversion.
    settings.set<int>("index", -1);
    settings.pathPop();
    EXPECT_THROW(refused.loadSettings(settings), std::runtime_error);
}
