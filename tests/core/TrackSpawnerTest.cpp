// The track spawner: the four streams, the family and token draws, the initial fill and the
// menu-time streaming.
#include <cmath>
#include <map>
#include <tuple>

#include "common/TrackFixture.h"

namespace dl::testing {
namespace {

using SpawnerTest = TrackTest;

// Both expected lists end at the first multiple of their spacing beyond 50: tiles are 12.4 apart,
// so the sixth lands at 5 x 12.4 = 62, and scenery is 26 apart, so the third lands at 52.
TEST_F(SpawnerTest, FirstPassLaysTilesAndSceneryToTheHorizon) {
    rt.SetTimeScale(0); // nothing moves, so the spawn positions stay readable
    driver.Run(2);      // the spawner runs in bucket B: the second pass
    const std::vector<float> tileZ = Zs(Named(*tiles, "Tile"));
    const std::vector<float> expectedTiles = {0, 12.4f, 24.8f, 37.2f, 49.6f, 62.0f};
    ASSERT_EQ(expectedTiles.size(), tileZ.size());
    for (std::size_t i = 0; i < tileZ.size(); ++i)
        EXPECT_NEAR(expectedTiles[i], tileZ[i], 1e-4f) << i;
    EXPECT_EQ((std::vector<float>{0, 26, 52}), Zs(Named(*environments, "Scenery")));
    EXPECT_TRUE(obstacles->Children().empty()) << "no rows in the menu";
    // Six more passes give the spawner, which runs every second pass, three further turns to add a
    // tile it should not.
    driver.Run(6);
    EXPECT_EQ(6u, tiles->ChildCount()) << "a full stream spawns nothing more";
}

TEST_F(SpawnerTest, FamilySharesLanesAndTokensOverManyRows) {
    driver.Step(); // Start hooks
    // Only plain rows carry tokens, so the expected token share is the plain share times luck:
    // 0.75 x 0.05 = 0.0375, or about 750 tokens in 20000 rows, and 0.75 x 0.95 = 0.7125.
    struct Case {
        float luck;
        double tokenShare; // of all rows
        int rows;          // enough to tell a 5 % share from a 4 % one
    };
    for (const Case& c : {Case{0.05f, 0.75 * 0.05, 20000}, Case{0.95f, 0.75 * 0.95, 8000}}) {
        SCOPED_TRACE(c.luck);
        // Everything under the container is counted below, so rows left from the previous case
        // would distort the shares.
        flow->ClearObstacles();
        GameFlow::Globals::luck = c.luck;
        const int kRows = c.rows;
        for (int i = 0; i < kRows; ++i)
            flow->SpawnObstacle(static_cast<float>(i)); // one z per row pairs it with its token
        std::map<std::string, int> families;
        std::map<std::string, int> tokens;
        // Keyed by the row's z, which is its loop index. Whole numbers of this size are exact in a
        // float, so the cast gives the index back.
        std::map<int, const SceneObject*> rowAt;
        std::map<std::pair<std::string, int>, int> lanes;
        for (const SceneObject* o : obstacles->Children()) {
            const Vec3 p = o->Position();
            if (IsRow(*o)) {
                ++families[o->Name()];
                rowAt[static_cast<int>(p.z)] = o;
                EXPECT_FLOAT_EQ(0.2f, p.y);
                if (o->Name() == "Dual") {
                    EXPECT_TRUE(p.x == -1 || p.x == 0) << p.x;
                }
                if (o->Name() == "Edge" || o->Name() == "Rotate") {
                    EXPECT_EQ(0, p.x);
                }
                // Nothing has stepped since the rows were spawned, so x is still the lane that was
                // drawn and not a place a moving row has reached.
                ++lanes[{o->Name(), static_cast<int>(p.x)}];
            }
        }
        // Tokens get a second loop so that rowAt is complete before the first lookup, whatever
        // order the children are in.
        for (const SceneObject* o : obstacles->Children()) {
            if (IsRow(*o))
                continue;
            ++tokens[o->Name()];
            const Vec3 p = o->Position();
            EXPECT_FLOAT_EQ(0.4f, p.y);
            // Indexing a missing z yields a null entry, which the assertion below turns into a
            // failure before the pointer is used.
            const SceneObject* row = rowAt[static_cast<int>(p.z)];
            ASSERT_NE(nullptr, row) << "a token sits beside its row, at the same z";
            EXPECT_EQ("Base", row->Name()) << "only plain rows carry tokens";
            EXPECT_NE(row->Position().x, p.x) << "never in the obstacle's lane";
        }
        // Two rows at one z would share a map entry, so a full count also proves that each call
        // made exactly one row.
        EXPECT_EQ(kRows, static_cast<int>(rowAt.size()));
        const std::pair<const char*, double> shares[] = {{"Base", 0.75},   {"Dual", 0.05},
                                                         {"Edge", 0.05},   {"Move", 0.05},
                                                         {"Rotate", 0.05}, {"MoveRotate", 0.05}};
        for (auto [name, p] : shares)
            EXPECT_NEAR(p, families[name] / double(kRows), Tolerance(p, kRows)) << name;
        // Lane shares are measured among plain rows alone, about 15000 of the 20000 in the first
        // case, so the tolerance uses that smaller sample.
        const int plain = families["Base"];
        for (int lane : {-1, 0, 1}) {
            const double share = lanes[std::make_pair(std::string("Base"), lane)] / double(plain);
            EXPECT_NEAR(1.0 / 3, share, Tolerance(1.0 / 3, plain)) << lane;
        }
        // Speed and slow tokens are each expected to be a tenth of the tokens, which leaves coins
        // the other eight tenths. The checks divide by the token count, not by the rows.
        int tokenCount = tokens["SpeedToken"] + tokens["SlowToken"] + tokens["CoinToken"];
        EXPECT_NEAR(c.tokenShare, tokenCount / double(kRows), Tolerance(c.tokenShare, kRows));
        EXPECT_NEAR(0.1, tokens["SpeedToken"] / double(tokenCount), Tolerance(0.1, tokenCount));
        EXPECT_NEAR(0.1, tokens["SlowToken"] / double(tokenCount), Tolerance(0.1, tokenCount));
        EXPECT_EQ(obstacles->ChildCount(), MoveObstacles::obstacleTransforms().size())
            << "every row and token is registered";
        driver.Step(); // let the rows start before they are cleared, as in a game
    }
}

TEST_F(SpawnerTest, ASeedReplaysTheTrack) {
    driver.Step();
    // Luck is fixed along with the seed because it also decides which rows carry tokens. The
    // result keeps name, x and z of every child in order, so a single changed draw makes two
    // tracks unequal.
    auto track = [&](std::uint64_t seed) {
        flow->ClearObstacles();
        rt.Rand().Seed(seed);
        GameFlow::Globals::luck = 0.5f;
        for (int i = 0; i < 300; ++i)
            flow->SpawnObstacle(static_cast<float>(i));
        std::vector<std::tuple<std::string, float, float>> out;
        for (const SceneObject* o : obstacles->Children())
            out.emplace_back(o->Name(), o->Position().x, o->Position().z);
        return out;
    };
    const auto first = track(77);
    // The repeat starts after a whole track has been drawn and cleared, so it also shows that
    // nothing but the seed carries into the draws.
    EXPECT_EQ(first, track(77));
    // Without this a spawner that ignored the seed and laid one constant track would pass.
    EXPECT_NE(first, track(78));
}

TEST_F(SpawnerTest, StartGameFillsOneCheckpointAndTenRowsEveryTime) {
    driver.Step();
    // The second round expects exactly what the first did, so anything StopGame left behind would
    // show up as an extra z or a shifted one.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        flow->StartGame();
        EXPECT_EQ((std::vector<float>{120}), Zs(Named(*obstacles, "CheckPoint")));
        // Read before any step: StartGame itself lays the rows. They begin at 20 and go up by 3,
        // and the tenth, at 47, is the last below 50.
        std::vector<float> rowZ = Zs(Rows());
        EXPECT_EQ((std::vector<float>{20, 23, 26, 29, 32, 35, 38, 41, 44, 47}), rowZ);
        driver.Run(3);
        flow->PauseGame();
        flow->StopGame();
        EXPECT_TRUE(obstacles->Children().empty());
        EXPECT_TRUE(MoveObstacles::obstacleTransforms().empty());
        EXPECT_TRUE(MoveObstacles::obstacleGameTags().empty());
        EXPECT_TRUE(MoveObstacles::obstacleColliderHandlers().empty());
        EXPECT_FALSE(flow->lastSpawnedCkPt);
        EXPECT_FALSE(flow->lastSpawnedObst);
    }
}

TEST_F(SpawnerTest, StreamsStayEvenlySpacedWhileTheRunPlays) {
    driver.SetDt(0.05f);
    driver.Step();
    flow->StartGame();
    // Play until the second checkpoint has appeared (the first comes within 50 units).
    for (int i = 0; i < 600 && Named(*obstacles, "CheckPoint").size() < 2; ++i)
        driver.Step();
    // The loop also ends after 600 steps, 30 s of play, so the size has to be asserted before the
    // second entry is used.
    const auto checkpoints = Zs(Named(*obstacles, "CheckPoint"));
    ASSERT_EQ(2u, checkpoints.size());
    EXPECT_LT(checkpoints[0], 50.0f);
    EXPECT_NEAR(300.0f, checkpoints[1] - checkpoints[0], 1e-3f);
    // Rows keep coming at the spacing, measured from the moved last row.
    std::vector<float> rowZ = Zs(Rows());
    ASSERT_GE(rowZ.size(), 10u);
    for (std::size_t i = 1; i < rowZ.size(); ++i)
        EXPECT_NEAR(3.0f, rowZ[i] - rowZ[i - 1], 1e-3f);
    // A new row is due once the last one is nearer than 50, and it goes 3 further out: a last row
    // at 49.9 is followed by one at 52.9. A topped-up stream therefore ends between 50 and 53.
    EXPECT_GE(rowZ.back(), 50.0f);
    EXPECT_LT(rowZ.back(), 53.0f);
    EXPECT_GE(Zs(Named(*tiles, "Tile")).back(), 50.0f);
}

TEST_F(SpawnerTest, TheMenuStreamsTilesAndSceneryButNoRows) {
    driver.SetDt(0.05f);
    driver.Step();
    flow->StartGame();
    driver.Run(10);
    flow->PauseGame();
    flow->StopGame();
    // Taken after the run has stopped, so any change seen later comes from streaming in the menu.
    const auto tileZ = Zs(Named(*tiles, "Tile"));
    driver.Run(400); // 20 s: everything that was spawned has passed several times over
    EXPECT_TRUE(obstacles->Children().empty());
    EXPECT_NE(tileZ, Zs(Named(*tiles, "Tile"))) << "the tiles still stream";
    EXPECT_GE(Zs(Named(*tiles, "Tile")).back(), 50.0f);
    EXPECT_GE(Zs(Named(*environments, "Scenery")).back(), 50.0f);
}

TEST_F(SpawnerTest, AnEmptyTemplateListIsLoggedAndStopsTheTopUp) {
    driver.Step();
    flow->ObstaclesBase.clear();
    // The fixed seed makes the row draws repeatable; how many rows survive below depends on how
    // many of them are not plain.
    rt.Rand().Seed(5);
    flow->StartGame(); // most rows are plain: with no plain template they are skipped
    EXPECT_TRUE(log.Contains("ObstaclesBase is empty"));
    EXPECT_LT(Rows().size(), 10u);
    driver.Run(4); // the top-up ends instead of spinning
    // The checkpoint stream does not draw from the emptied list, so it still gets its one
    // checkpoint.
    EXPECT_EQ(1u, Named(*obstacles, "CheckPoint").size());
}

} // namespace
} // namespace dl::testing
