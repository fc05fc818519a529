// The terminal's keys reach the run through the actions every front-end shares, so they obey the
// same rules as the window's.
#include "app/headless/Terminal.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "desktop/SceneFixture.h"

namespace dl::headless {
namespace {

// Passes the length along with the pointer, since a string_view need not end in a zero byte, and
// casts because the parser takes unsigned bytes.
std::vector<TermKey> Keys(std::string_view bytes) {
    return ParseKeys(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Each expected list is the whole result, in typing order, so a lost, extra or swapped key fails.
// The last case shows that bytes with no meaning yield no key at all.
TEST(TerminalKeys, BytesBecomeKeys) {
    using K = TermKey;
    EXPECT_EQ(Keys("\x1b[D\x1b[C\x1b[A\x1b[B"), (std::vector{K::Left, K::Right, K::Up, K::Down}));
    EXPECT_EQ(Keys("ad hl"), (std::vector{K::Left, K::Right, K::Start, K::Left, K::Right}));
    EXPECT_EQ(Keys("prxsq"), (std::vector{K::Pause, K::Resume, K::Stop, K::SlowDown, K::Quit}));
    EXPECT_EQ(Keys("\x1b"), (std::vector{K::Back}));   // a lone Escape is the back key
    EXPECT_EQ(Keys("\x1bOD"), (std::vector{K::Left})); // arrows in application mode
    EXPECT_TRUE(Keys("zZ9\x01\xff").empty());
}

// Unlike the plain key list, presses keep a letter that is no key: 'Z' arrives as None with its
// character. The digit 9 yields no press, and the three bytes of the arrow make one press, so
// eight bytes give five presses. Keys that type nothing carry 0.
TEST(TerminalKeys, LettersAndSpacesAlsoCarryWhatTheyType) {
    using K = TermKey;
    const std::string_view bytes = "qZ 9\x7f\x1b[D";
    const auto presses =
        ParsePresses(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::vector<std::pair<K, char>> want = {
        {K::Quit, 'q'}, {K::None, 'Z'}, {K::Start, ' '}, {K::Erase, 0}, {K::Left, 0}};
    // Must stop the test on a mismatch, because the loop indexes both lists by the expected size.
    ASSERT_EQ(presses.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(presses[i].key, want[i].first) << i;
        EXPECT_EQ(presses[i].typed, want[i].second) << i;
    }
}

class TerminalKeysOnTheRun : public desktop::SceneTest {
protected:
    // Applies the keys' actions in order and only then runs the scene once, for 0.1 s. Keys
    // without an action are skipped.
    void Press(std::string_view bytes) {
        for (TermKey k : Keys(bytes))
            if (const auto action = ActionOf(k))
                app::ApplyAction(*action, scene);
        Run(0.1f);
    }
};

TEST_F(TerminalKeysOnTheRun, XEndsARunThatPlaysAndSpaceDoesNotRestartFromTheDeadMenu) {
    Run(0.1f);
    Press(" ");
    ASSERT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    Press("x");
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);

    // Starts a second run from the menu that x led back to, this time to end it by death.
    Press(" ");
    ShipGlobals::health = 0;
    scene.flow->Dead();
    Run(0.1f);
    ASSERT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
    Press(" ");
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead) << "space threw the purse away";
    Press("x");
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
}

TEST_F(TerminalKeysOnTheRun, EscapePausesARunThatPlays) {
    Run(0.1f);
    Press(" ");
    Press("\x1b");
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Paused);
}

} // namespace
} // namespace dl::headless
