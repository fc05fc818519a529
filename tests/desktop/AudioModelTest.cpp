/*
 * Checks what the desktop audio takes from a running scene. Each test advances the game with Run
 * or calls the ship directly, then looks at one of two outputs: ReadMusic gives the mix as it
 * stands, while DrainBlips hands over waiting one-shot sounds and leaves none behind.
 */
#include "app/desktop/AudioModel.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "core/GameFlow.h"
#include "ship/Ship.h"

namespace dl::desktop {
namespace {

class AudioModelTest : public SceneTest {};

float Layer(const audio::MusicMix& m, audio::Layer l) {
    return m.layer[static_cast<int>(l)];
}

TEST_F(AudioModelTest, TheMenuLoopPlaysInTheMenuAndTheGameLoopsInARun) {
    EXPECT_FLOAT_EQ(Layer(ReadMusic(scene), audio::Layer::Menu), 0); // loops start after 1 s
    Run(2);
    audio::MusicMix m = ReadMusic(scene);
    EXPECT_GT(Layer(m, audio::Layer::Menu), 0.5f);
    EXPECT_FLOAT_EQ(Layer(m, audio::Layer::Game1), 0);
    EXPECT_FLOAT_EQ(m.musicDb, 0);
    EXPECT_FLOAT_EQ(m.lowPassHz, 22000);

    scene.flow->StartGame();
    Run(2);
    m = ReadMusic(scene);
    // The menu layer fades out, so it is held to a small bound and not to an exact zero.
    EXPECT_LT(Layer(m, audio::Layer::Menu), 0.05f);
    EXPECT_GT(Layer(m, audio::Layer::Game1), 0.5f);
}

TEST_F(AudioModelTest, APauseMuffleReachesTheMixAsTheGameBlendsIt) {
    Run(1.5f);
    scene.flow->StartGame();
    Run(0.5f);
    scene.flow->PauseGame();
    Run(0.5f);
    EXPECT_FLOAT_EQ(ReadMusic(scene).lowPassHz, 800);
}

TEST_F(AudioModelTest, TheShipsOneShotsAreHeardOnce) {
    Run(0.2f);
    scene.flow->StartGame();
    Run(0.2f);
    ShipGlobals::slowdownCount = 1;
    scene.ship->SlowDown();
    std::vector<PendingBlip> blips;
    DrainBlips(scene, blips);
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_EQ(blips[0].blip, audio::Blip::Slow);
    EXPECT_FLOAT_EQ(blips[0].volume, 1);
    // Emptied first, so anything found afterwards can only come from the second drain.
    blips.clear();
    DrainBlips(scene, blips);
    EXPECT_TRUE(blips.empty());
}

} // namespace
} // namespace dl::desktop
