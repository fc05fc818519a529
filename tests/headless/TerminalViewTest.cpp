// The terminal picture: fitted to the terminal's size, honest when the terminal is too small,
// and drawn by rewriting only what changed.
#include "app/headless/TerminalView.h"

#include <gtest/gtest.h>

#include "Child.h"
#include "GameProcess.h"
#include "app/headless/Screen.h"
#include "support/TempDir.h"

namespace dl::headless {
namespace {

// The second status line is 82 characters long, so it has to be cut at 40 and 80 columns but fits
// at 200 and 300. That makes the width check below exercise both cases.
app::TrackPicture APicture() {
    app::TrackPicture p;
    p.glyphs = {{-1, 3, '#', 1}, {0, 20, '$', 1}, {-1, 45, '=', 3}};
    p.shipX = 1;
    p.status = {
        " PLAYING   8.19 m/s   combo 5.0X   slow-downs 0",
        " score 0 (+19)   coins 0 (+1)   best 0 and a long tail that a narrow terminal cuts"};
    return p;
}

// Rows come first here, while the failure traces print columns first: Size{24, 80} is reported as
// 80x24.
struct Size {
    int rows, columns;
};

TEST(TerminalView, EveryLineFitsTheTerminalWhateverItsSize) {
    const TerminalView view;
    // Size{12, 40} is the tight case: it must still get a track, whereas the next test expects 39
    // columns or 9 rows to be refused.
    for (const Size s : {Size{24, 80}, Size{60, 200}, Size{12, 40}, Size{200, 300}}) {
        SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows));
        const auto lines = view.Render(APicture(), s.rows, s.columns);
        EXPECT_LE(static_cast<int>(lines.size()), s.rows);
        // Strictly less, so the last column stays free: at 80 columns a line may hold at most 79
        // characters.
        for (const auto& line : lines)
            EXPECT_LT(static_cast<int>(line.size()), s.columns) << line;
        // The ship and the status are there.
        EXPECT_NE(lines[lines.size() - 3].find('A'), std::string::npos);
        // A picture ends with the ship's row followed by the two status lines, hence the offsets 3
        // and 2 from the end. Searching backwards from position 0 makes this a test of how the
        // line begins.
        EXPECT_EQ(lines[lines.size() - 2].rfind(" PLAYING", 0), 0u);
    }
}

TEST(TerminalView, ATerminalTooSmallIsToldSoInsteadOfAGarbledTrack) {
    const TerminalView view;
    // The first two sizes fail in one dimension only, which shows that rows and columns are each
    // checked. The last two leave hardly any room even for the message.
    for (const Size s : {Size{9, 80}, Size{24, 39}, Size{3, 12}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows));
        const auto lines = view.Render(APicture(), s.rows, s.columns);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(static_cast<int>(lines.size()), std::max(s.rows, 1));
        std::string all;
        for (const auto& line : lines) {
            // With one column the limit would come to 0, so the maximum still allows a single
            // character there.
            EXPECT_LE(static_cast<int>(line.size()), std::max(s.columns - 1, 1));
            all += line + " ";
        }
        // The lines were joined with spaces, so the message may be spread over several of them.
        // The word is only demanded from 12 columns up, where 11 characters are usable; in one
        // column it could not appear whole.
        if (s.columns >= 12) {
            EXPECT_NE(all.find("Terminal"), std::string::npos) << all;
        }
        EXPECT_EQ(all.find('|'), std::string::npos) << "a track was drawn";
    }
}

// Each step depends on the frame before it, because the returned bytes are the difference from
// what the screen last showed.
TEST(TerminalScreen, RewritesOnlyTheLinesThatChanged) {
    Screen screen;
    const std::string first = screen.Update({"one", "two", "three"});
    EXPECT_EQ(first.rfind("\x1b[H\x1b[2J", 0), 0u) << "the first frame clears the screen";
    EXPECT_TRUE(screen.Update({"one", "two", "three"}).empty());

    // Terminal rows count from 1, so the line at index 1 is addressed as row 2. The trailing erase
    // clears whatever a longer old line would leave to the right.
    const std::string changed = screen.Update({"one", "TWO", "three"});
    EXPECT_EQ(changed, "\x1b[2;1HTWO\x1b[K");
    // A shorter frame blanks the lines it no longer uses.
    EXPECT_EQ(screen.Update({"one", "TWO"}), "\x1b[3;1H\x1b[K");

    // Without this call the same two lines would give an empty update, as the repeated frame above
    // did.
    screen.Invalidate(); // a resize
    const std::string whole = screen.Update({"one", "TWO"});
    EXPECT_EQ(whole.rfind("\x1b[H\x1b[2J", 0), 0u);
    EXPECT_NE(whole.find("one"), std::string::npos);
}

// The game itself on a terminal: it follows a resize and clears the screen only when the size
// changes, not every frame.
TEST(TerminalView, TheGameFollowsTheTerminalsSize) {
    test::TempDir dir;
    test::Child game({test::Game(), "--data-dir", dir.File("data"), "--seed", "1"}, dir.Path(),
                     {.terminal = true, .rows = 8, .columns = 30});
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitFor("Terminal too small: 30x8", 20)) << game.Output() << game.Errors();
    // Marks the end of the output so far, so the wait after the resize can only match something
    // drawn later.
    const std::size_t small = game.Output().size();
    game.Resize(40, 100);
    ASSERT_TRUE(game.WaitFor("MENU", 20, small)) << game.Output();
    // Taken once the menu has appeared at the new size, so the one clear that the resize itself
    // causes is not counted against the game.
    const std::size_t big = game.Output().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // some 40 frames
    const std::string later = game.Output().substr(big);
    EXPECT_EQ(later.find("\x1b[2J"), std::string::npos) << "the screen is cleared every frame";
    EXPECT_EQ(later.find("Terminal too small"), std::string::npos);
    game.Type("q");
    EXPECT_FALSE(game.Wait(20).timedOut);
}

} // namespace
} // namespace dl::headless
