// The track templates: what each carries, and that every row leaves the ship a way through
// whatever its lane, its sweep or its angle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/ObstacleColliderHandler.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/MeshRenderer.h"
#include "platform/Runtime.h"
#include "scene/Catalogue.h"
#include "scene/Templates.h"

namespace dl {
namespace {

// Installs the track templates into a GameFlow, spawns each one, and works out from its box
// triggers which of the three lanes it closes. The first test poses every obstacle row across its
// possible positions and angles and requires an open lane in each pose; the second checks tags,
// volumes and the visible child. Both use the fixture's runtime, and the globals are reset around
// every fixture test. The catalogue test needs no fixture: it checks ship prices, upgrade order
// and store products straight from the scene tables.
class TemplatesTest : public ::testing::Test {
protected:
    // The Construction guard lives until the constructor returns, so it covers both the creation
    // of the GameFlow and the installing of the templates.
    TemplatesTest() {
        testing::ResetGlobals();
        Runtime::Construction build(rt);
        flow = &rt.CreateObject("GameFlow").AddComponent<GameFlow>();
        scene::InstallTrackTemplates(*flow);
    }
    // A destructor's body runs before the members go, so the globals are reset while rt and its
    // objects still exist.
    ~TemplatesTest() override { testing::ResetGlobals(); }

    // The lanes a row closes to the ship: those whose middle lies within half the ship's
    // width of a volume's reach across the track.
    static std::vector<bool> Closed(const SceneObject& row) {
        std::vector<bool> closed(3, false);
        // A row without a BoxTrigger closes nothing and would pass WayThrough trivially; the tag
        // test is what insists that each template has one.
        for (const auto& c : row.Components())
            if (const auto* box = dynamic_cast<const BoxTrigger*>(c.get())) {
                const BoxTrigger::WorldBox w = box->ComputeWorldBox();
                // Half the width of the turned box as projected on the x axis. With halfX 1 and
                // halfY 0.1 it is 1 at angle 0 and 0.1 at 90 degrees.
                const float reach = std::fabs(w.cosA) * w.halfX + std::fabs(w.sinA) * w.halfY;
                // Lane middles lie at x = -1, 0 and 1, stored at indexes 0 to 2. Height and depth
                // play no part, and a box that exactly touches the ship's edge leaves the lane
                // open.
                for (int lane = -1; lane <= 1; ++lane)
                    if (std::fabs(static_cast<float>(lane) - w.center.x) <
                        reach + scene::kShipWidth / 2)
                        closed[static_cast<std::size_t>(lane + 1)] = true;
            }
        return closed;
    }
    static bool WayThrough(const SceneObject& row) {
        const auto closed = Closed(row);
        return !(closed[0] && closed[1] && closed[2]);
    }

    Runtime rt;
    GameFlow* flow = nullptr;
};

TEST_F(TemplatesTest, EveryRowLeavesAWayThroughAtEveryLaneSweepAndAngle) {
    struct Family {
        // Points at the GameFlow's own list, so the plain family can be recognised by address
        // further down.
        const std::vector<TemplateRef>* list;
        std::vector<float> lanes; // where the spawner puts it
    };
    const Family families[] = {
        {&flow->ObstaclesBase, {-1, 0, 1}}, {&flow->ObstaclesDual, {-1, 0}},
        {&flow->ObstaclesEdge, {0}},        {&flow->ObstaclesMove, {-1, 0, 1}},
        {&flow->ObstaclesRotate, {0}},      {&flow->ObstaclesMoveRotate, {-1, 0, 1}}};
    for (const Family& family : families) {
        ASSERT_GE(family.list->size(), 2u);
        for (const TemplateRef& t : *family.list) {
            SCOPED_TRACE(t->Name());
            for (float lane : family.lanes) {
                SceneObject& row = rt.Instantiate(t, nullptr, {lane, 0.2f, 20});
                const bool moving = row.GetComponent<MovingObstacle>() != nullptr;
                const bool rotating = row.GetComponent<RotatingObstacle>() != nullptr;
                // A mover sweeps to just past the outer lanes; a rotor turns all the way.
                std::vector<float> xs{lane};
                if (moving)
                    for (float x = -1.05f; x <= 1.05f; x += 0.025f)
                        xs.push_back(x);
                // A row that both moves and turns is tried at every pairing of position and angle:
                // about 85 by 121, or some ten thousand poses.
                std::vector<float> angles{0};
                if (rotating)
                    for (float a = 0; a < 360; a += 3)
                        angles.push_back(a);
                for (float x : xs)
                    for (float a : angles) {
                        // The pose is set by hand, so the result does not depend on time or on the
                        // obstacle's own motion.
                        row.SetPosition({x, 0.2f, 20});
                        row.localEulerAngles = {0, 0, a};
                        EXPECT_TRUE(WayThrough(row)) << "x " << x << " angle " << a;
                    }
                // A plain row closes its own lane and leaves the token two free ones.
                if (family.list == &flow->ObstaclesBase) {
                    row.SetPosition({lane, 0.2f, 20});
                    row.localEulerAngles = {};
                    // For lane -1 the result must be exactly {true, false, false}; comparing int
                    // with float is exact for these values.
                    const auto closed = Closed(row);
                    for (int l = -1; l <= 1; ++l)
                        EXPECT_EQ(closed[static_cast<std::size_t>(l + 1)], l == lane);
                }
                rt.DestroyImmediate(row);
            }
        }
    }
}

TEST_F(TemplatesTest, EachTrackObjectCarriesItsTagsVolumesAndVisiblePart) {
    struct Expect {
        TemplateRef t;
        // The order matters: the initialisers below fill these flags by position.
        bool obstacle, checkpoint, speed, slow, coin;
    };
    std::vector<Expect> all{{flow->CheckPoint, false, true, false, false, false},
                            {flow->SpeedToken, false, false, true, false, false},
                            {flow->SlowToken, false, false, false, true, false},
                            {flow->CointToken, false, false, false, false, true}};
    for (auto* list : {&flow->ObstaclesBase, &flow->ObstaclesDual, &flow->ObstaclesEdge,
                       &flow->ObstaclesMove, &flow->ObstaclesRotate, &flow->ObstaclesMoveRotate})
        for (const TemplateRef& t : *list)
            all.push_back({t, true, false, false, false, false});
    for (const Expect& e : all) {
        SCOPED_TRACE(e.t->Name());
        SceneObject& o = rt.Instantiate(e.t, nullptr, {0, 0.2f, 30});
        const auto* tags = o.GetComponent<GameTags>();
        // Stops the test here, since the lines below dereference the pointer.
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->Obstacle, e.obstacle);
        // Obstacles must carry the score flag, and tokens and checkpoints must not.
        EXPECT_EQ(tags->ContainScore, e.obstacle);
        EXPECT_EQ(tags->CheckPoint, e.checkpoint);
        EXPECT_EQ(tags->SpeedToken, e.speed);
        EXPECT_EQ(tags->SlowToken, e.slow);
        EXPECT_EQ(tags->CoinToken, e.coin);
        EXPECT_NE(o.GetComponent<BoxTrigger>(), nullptr);
        EXPECT_NE(o.GetComponent<ObstacleColliderHandler>(), nullptr);
        ASSERT_GT(o.ChildCount(), 0u);
        // The renderer is looked for on the first child, not on the object that holds the tags and
        // the volume.
        const auto* visual = o.Child(0)->GetComponent<MeshRenderer>();
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(visual->materials.size(), 2u);
        rt.DestroyImmediate(o);
    }
    EXPECT_NE(flow->Tile, nullptr);
    EXPECT_GE(flow->Environments.size(), 3u);
}

TEST(CatalogueTest, ShipsUpgradesAndPacksAreComplete) {
    EXPECT_EQ(scene::Ships()[0].premiumPrice, 0); // the starter ship is free
    // Both prices must rise strictly from ship to ship, so reordering the table or giving two
    // ships the same price fails.
    for (std::size_t i = 1; i < scene::Ships().size(); ++i) {
        EXPECT_GT(scene::Ships()[i].premiumPrice, scene::Ships()[i - 1].premiumPrice);
        EXPECT_GT(scene::Ships()[i].commonPrice, scene::Ships()[i - 1].commonPrice);
    }
    // Each upgrade's enum value must equal its row number, so the value can serve as an index into
    // the table.
    for (std::size_t i = 0; i < scene::UpgradeRows().size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(scene::UpgradeRows()[i].upgrade), i);
    const auto products = scene::StoreProducts();
    ASSERT_EQ(products.size(), scene::CurrencyPacks().size());
    // Compares each pair once, as a repeated id would make two products indistinguishable by id.
    for (std::size_t i = 0; i < products.size(); ++i)
        for (std::size_t j = i + 1; j < products.size(); ++j)
            EXPECT_NE(products[i].id, products[j].id);
}

} // namespace
} // namespace dl
