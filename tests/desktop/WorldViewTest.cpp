/*
 * Checks the view that turns the game scene into coloured boxes and meshes. The scene tests
 * advance the scene with Run, start a game where rows are wanted, then call Build and read the
 * result back, either as the item list or as the opaque, solid and glow meshes. Build has to come
 * after the scene or settings change under test, since the items and meshes describe the scene as
 * it stood at that call. Some checks skip Build and ask the colour functions directly.
 */
#include "app/desktop/WorldView.h"

#include <gtest/gtest.h>

#include "progression/Variables.h"

#include <algorithm>

#include "SceneFixture.h"
#include "core/GameFlow.h"
#include "core/GameTags.h"
#include "platform/BoxTrigger.h"
#include "platform/MeshRenderer.h"
#include "platform/SceneObject.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"

namespace dl::desktop {
namespace {

class WorldViewTest : public SceneTest {
protected:
    // Returns copies of the items of one kind from the latest Build, in their original order; the
    // result is empty when nothing of that kind was drawn.
    std::vector<WorldItem> Of(Thing kind) const {
        std::vector<WorldItem> out;
        for (const WorldItem& i : view.Items())
            if (i.kind == kind)
                out.push_back(i);
        return out;
    }
    WorldView view;
};

TEST_F(WorldViewTest, TheMenuShowsTheTrackSceneryAndShipButNoRows) {
    Run(0.5f);
    view.Build(scene, rt.RealTime());
    EXPECT_FALSE(Of(Thing::LaneMark).empty());
    EXPECT_FALSE(Of(Thing::Tower).empty());
    EXPECT_EQ(Of(Thing::Ship).size(), 1u);
    // StartGame has not been called here, so there is no run to bring obstacle rows in.
    EXPECT_TRUE(Of(Thing::Obstacle).empty());
    EXPECT_FALSE(view.Opaque().Empty());
}

TEST_F(WorldViewTest, EveryRowVolumeIsDrawnWhereItIsInTheColourOfWhatItIs) {
    Run(0.1f);
    scene.flow->StartGame();
    Run(0.3f);
    view.Build(scene, rt.RealTime());
    const auto obstacles = Of(Thing::Obstacle);
    // Without this stop, the loops below would pass without checking anything when no obstacle was
    // drawn.
    ASSERT_FALSE(obstacles.empty());
    for (const WorldItem& o : obstacles) {
        EXPECT_LE(o.box.center.z, 45.0f); // rows further out are still at scale 0
        EXPECT_GE(o.box.center.x, -1.6f);
        EXPECT_LE(o.box.center.x, 1.6f);
    }
    // Each obstacle volume of the rows in view is drawn once, in its family's colour.
    std::size_t volumes = 0;
    // Counts straight from the scene, independently of the view: a row counts if it is tagged as
    // an obstacle and has grown past scale 0, and each BoxTrigger on it adds one. A row with three
    // triggers must therefore give three items.
    for (const SceneObject* row : scene.obstacles->Children())
        if (const auto* tags = row->GetComponent<GameTags>();
            tags && tags->Obstacle && row->localScale.x > 0)
            for (const auto& c : row->Components())
                volumes += dynamic_cast<const BoxTrigger*>(c.get()) != nullptr;
    EXPECT_EQ(obstacles.size(), volumes);
    for (const WorldItem& o : obstacles) {
        EXPECT_NE(o.family, Family::None);
        EXPECT_EQ(o.color, FamilyColor(o.family));
    }
}

TEST(ObstacleFamilies, EachOfTheSixHasItsOwnColour) {
    const Family all[] = {Family::Plain,  Family::TwoLane,  Family::Edge,
                          Family::Moving, Family::Rotating, Family::MovingRotating};
    for (Family a : all)
        for (Family b : all)
            if (a != b) {
                const Color x = FamilyColor(a), y = FamilyColor(b);
                // Distance is the sum of the three channel differences: 0.2 in red plus 0.2 in
                // green gives 0.4 and passes, while 0.2 in red alone fails.
                const float d = std::fabs(x.r - y.r) + std::fabs(x.g - y.g) + std::fabs(x.b - y.b);
                EXPECT_GT(d, 0.3f) << static_cast<int>(a) << " and " << static_cast<int>(b);
            }
}

TEST_F(WorldViewTest, LowerGraphicsQualityDrawsLessAndEveryShipLooksItsOwn) {
    Run(0.1f);
    scene.flow->StartGame();
    Run(0.5f);
    std::size_t vertices[3];
    // The scene does not advance between these builds, so a difference in vertex count comes from
    // the quality setting alone. The loop leaves quality at 3, which then holds for all four ships
    // below.
    for (int q = 1; q <= 3; ++q) {
        Variables::Globals::graphics = q;
        view.Build(scene, rt.RealTime());
        vertices[q - 1] = view.Opaque().Vertices().size() + view.Solid().Vertices().size() +
                          view.Glow().Vertices().size();
    }
    EXPECT_LT(vertices[0], vertices[1]);
    EXPECT_LT(vertices[1], vertices[2]);
    // The selected ship's model: four outlines of their own.
    std::vector<std::size_t> shapes;
    for (int id = 0; id < 4; ++id) {
        Variables::Globals::shipID = id;
        view.Build(scene, rt.RealTime());
        shapes.push_back(view.Opaque().Vertices().size());
        EXPECT_EQ(Of(Thing::Ship).size(), 1u);
    }
    // std::unique only drops neighbouring duplicates, so equal counts must first be sorted
    // together. It returns the end only if all four counts differ.
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(std::unique(shapes.begin(), shapes.end()), shapes.end());
}

TEST_F(WorldViewTest, RowsGrowInWithTheirScale) {
    Run(0.1f);
    scene.flow->StartGame();
    Run(0.1f);
    // The same row's box at two moments: smaller while it fades in.
    SceneObject* far = nullptr;
    // Picks a row in the stretch where it is partly grown; if several match, the last one is kept.
    for (SceneObject* row : scene.obstacles->Children())
        if (row->Position().z > 41 && row->Position().z < 44 &&
            row->GetComponent<GameTags>()->Obstacle)
            far = row;
    ASSERT_NE(far, nullptr);
    const float scale = far->localScale.x;
    EXPECT_GT(scale, 0);
    EXPECT_LT(scale, 1);
    view.Build(scene, rt.RealTime());
    const float z = far->Position().z;
    float half = 0;
    // Finds the row's boxes by their z and keeps the tallest half height. At full scale that is
    // 0.5, so a row at scale 0.4 should give 0.2.
    for (const WorldItem& i : view.Items())
        if (i.kind == Thing::Obstacle && std::fabs(i.box.center.z - z) < 1e-3f)
            half = std::max(half, i.box.half.y);
    EXPECT_NEAR(half, 0.5f * scale, 1e-3f);
}

TEST_F(WorldViewTest, NothingIsDrawnUnderTheFloorThoughVolumesReachThrough) {
    // The floor is drawn without depth, so whatever reached under it would show through.
    Run(0.1f);
    scene.flow->StartGame();
    // Play on until some volume reaches under the floor (which rows are on the track at a
    // given moment depends on the run), so the cut has something to do.
    float lowest = 1e9f;
    // Tries at most 40 steps of 0.25, 10 in total. The minimum is reset on each pass so that it
    // describes the same Build whose meshes are checked below.
    for (int tries = 0; tries < 40 && !(lowest < WorldView::kFloorY); ++tries) {
        Run(0.25f);
        view.Build(scene, rt.RealTime());
        lowest = 1e9f;
        for (const WorldItem& i : view.Items())
            lowest = std::min(lowest, i.box.center.y - i.box.half.y);
    }
    // The item boxes keep their full depth below the floor; only the mesh vertices are cut, which
    // is why the two are compared separately.
    ASSERT_LT(lowest, WorldView::kFloorY);
    EXPECT_FLOAT_EQ(WorldView::Surface().y, WorldView::kFloorY);
    for (const Mesh* m : {&view.Opaque(), &view.Solid(), &view.Glow()}) {
        ASSERT_FALSE(m->Empty());
        for (const Vertex& v : m->Vertices())
            ASSERT_GE(v.y, WorldView::kFloorY);
    }
}

TEST_F(WorldViewTest, TheShipIsWhereItFliesAndTintedWhileItsBlinkSlotIsTaken) {
    Run(0.1f);
    scene.flow->StartGame();
    Run(1.0f);
    view.Build(scene, rt.RealTime());
    ASSERT_EQ(Of(Thing::Ship).size(), 1u);
    const WorldItem ship = Of(Thing::Ship)[0];
    EXPECT_NEAR(ship.box.center.x, scene.model->Owner().Position().x, 1e-5);
    EXPECT_NEAR(ship.box.center.y, scene.model->Owner().Position().y, 0.05); // on the track
    EXPECT_EQ(ship.color, palette::kHull);
    EXPECT_NEAR(view.ShipX(), scene.ship->shipPositionX, 1e-5);

    // HullColor reads the model's current material directly, so no new Build is needed; clearing
    // the material brings the plain hull colour back.
    scene.model->SetMaterials(scene.ship->InvincibleMaterial);
    EXPECT_NE(HullColor(*scene.model), palette::kHull);
    scene.model->SetMaterials(nullptr);
    EXPECT_EQ(HullColor(*scene.model), palette::kHull);
}

TEST_F(WorldViewTest, ABlinkTakesTheColourOfTheRowItCameFrom) {
    EXPECT_EQ(BlinkColor(Material("RowCheckPoint")), palette::kCheckpoint);
    EXPECT_EQ(BlinkColor(Material("RowCoinToken")), palette::kCoin);
    EXPECT_EQ(BlinkColor(Material("RowBase")), palette::kObstacle);
    // A material with none of the row names above gives its own colour.
    EXPECT_EQ(BlinkColor(Material("Invincible", {1, 1, 0.3f, 1})), (Color{1, 1, 0.3f, 1}));
    GameTags tags;
    tags.SpeedToken = true;
    EXPECT_EQ(RowColor(tags, false), palette::kSpeed);
    GameTags obstacle;
    obstacle.Obstacle = true;
    // The second argument chooses the moving colour for an obstacle.
    EXPECT_EQ(RowColor(obstacle, true), palette::kMovingObstacle);
    EXPECT_EQ(RowColor(obstacle, false), palette::kObstacle);
}

TEST_F(WorldViewTest, TileMarksLieBehindTheirTileSoNothingAheadBlinksOut) {
    // A tile goes once its z is below 0; its marks lie in the stretch up to 12.4 behind it, so
    // they have passed the ship by then.
    Run(1.0f);
    view.Build(scene, rt.RealTime());
    std::vector<float> tiles;
    for (const SceneObject* tile : scene.tiles->Children())
        tiles.push_back(tile->Position().z);
    ASSERT_FALSE(tiles.empty());
    int marks = 0;
    for (const WorldItem& i : Of(Thing::LaneMark)) {
        if (i.box.half.z > 10)
            continue; // the two long edge rails belong to no tile
        ++marks;
        // A mark must fit whole, not just by its centre, within one tile's stretch, give or take
        // 0.001. For a tile at z 20 that stretch runs from 7.6 to 20, so a mark from 14 to 16 fits
        // and one from 19 to 21 does not.
        const bool behindOne = std::any_of(tiles.begin(), tiles.end(), [&](float z) {
            return i.box.center.z + i.box.half.z <= z + 1e-3f &&
                   i.box.center.z - i.box.half.z >= z - 12.4f - 1e-3f;
        });
        EXPECT_TRUE(behindOne) << "mark at " << i.box.center.z;
    }
    // Fails if every lane mark was skipped as a rail, which would leave the loop with nothing
    // tested.
    EXPECT_GT(marks, 0);
}

} // namespace
} // namespace dl::desktop
