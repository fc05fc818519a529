// The real window on a virtual display (Xvfb, Mesa's software renderer): started as a player
// starts it, looked at as a player looks at it, by regions and colours of its screenshots and
// by the drawn interface it lists beside them (--ui-dump). Skips where there is no Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // (x, y) from the lower left, as the interface's rectangles are.
    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
    }
};

Picture Load(const fs::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    if (data) {
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

struct Element {
    std::string kind, name, text;
    float x = 0, y = 0, w = 0, h = 0;     // the element's rectangle
    float tx = 0, ty = 0, tw = 0, th = 0; // its drawn text
};

struct Dump {
    std::string state;  // the run state
    std::string screen; // the menu's screen
    std::vector<Element> elements;
};

Dump ReadDump(const fs::path& file) {
    Dump d;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string part; std::getline(s, part, '\t');)
            f.push_back(part);
        if (f.size() == 2 && f[0] == "state") {
            d.state = f[1];
        } else if (f.size() == 2 && f[0] == "screen") {
            d.screen = f[1];
        } else if (f.size() >= 5) {
            Element e;
            e.kind = f[0];
            e.name = f[1];
            std::stringstream(f[2]) >> e.x >> e.y >> e.w >> e.h;
            std::stringstream(f[3]) >> e.tx >> e.ty >> e.tw >> e.th;
            e.text = f.size() > 5 ? f[5] : "";
            d.elements.push_back(e);
        }
    }
    return d;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        game = fs::path(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path() /
               "driftlane-desktop";
        if (!fs::exists(game))
            GTEST_SKIP() << "driftlane-desktop is not built (no SDL2 or OpenGL)";
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is missing (scripts/setup installs it)";
    }

    // Runs the game at a size with these options; true when it wrote its pictures (named
    // after `shot`).
    bool Play(int width, int height, const std::string& options, const char* shot = "shot") {
        const std::string command =
            "LP_NUM_THREADS=2 xvfb-run -a -s '-screen 0 " + std::to_string(width) + "x" +
            std::to_string(height) + "x24' '" + game.string() + "' --mute --data-dir '" +
            dir.Path() + "/data' --width " + std::to_string(width) + " --height " +
            std::to_string(height) + " --screenshot '" + (Dir() / shot).string() +
            ".png' --ui-dump '" + (Dir() / "ui.txt").string() + "' " + options + " >'" +
            (Dir() / "out.txt").string() + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }
    fs::path Dir() const { return fs::path(dir.Path()); }
    fs::path Shot() const { return Dir() / "shot.png"; }
    fs::path Series(int i, const char* ext, const char* shot = "shot") const {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%03d.%s", ext[0] == 'p' ? shot : "ui", i, ext);
        return Dir() / name;
    }

    fs::path game;
    dl::test::TempDir dir;
};

// The share of a rectangle's pixels that are far from the rectangle's average colour: text
// drawn on a panel gives many, an empty panel none.
float Contrast(const Picture& p, float x0, float y0, float w, float h) {
    const int ax = std::max(0, static_cast<int>(x0)), ay = std::max(0, static_cast<int>(y0));
    const int bx = std::min(p.width, static_cast<int>(x0 + w)),
              by = std::min(p.height, static_cast<int>(y0 + h));
    if (bx <= ax || by <= ay)
        return 0;
    double sum = 0;
    int n = 0;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x, ++n)
            sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    const double mean = sum / n;
    int far = 0;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x)
            far += std::abs(p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2] - mean) > 120;
    return static_cast<float>(far) / static_cast<float>(n);
}

TEST_F(WindowTest, TheFirstFramesAreCoveredInYellow) {
    ASSERT_TRUE(Play(720, 1280, "--after 0.05"));
    const Picture p = Load(Shot());
    ASSERT_EQ(p.width, 720);
    const Dump d = ReadDump(Dir() / "ui.txt");
    const Element* cover = nullptr;
    for (const Element& e : d.elements)
        if (e.kind == "image" && e.w * e.h >= 0.9f * 720 * 1280)
            cover = &e;
    if (!cover)
        GTEST_SKIP() << "this scene has no start-up cover";
    int yellow = 0, all = 0;
    for (int y = 0; y < p.height; y += 16)
        for (int x = 0; x < p.width; x += 16, ++all) {
            const unsigned char* c = p.At(x, y);
            yellow += c[0] > 170 && c[1] > 140 && c[2] < 110;
        }
    EXPECT_GT(yellow, all * 8 / 10);
}

TEST_F(WindowTest, TheMainMenuShowsItsButtonsWithTheirText) {
    ASSERT_TRUE(Play(720, 1280, "--after 1.5"));
    const Picture p = Load(Shot());
    ASSERT_EQ(p.height, 1280);
    const Dump d = ReadDump(Dir() / "ui.txt");
    EXPECT_EQ(d.state, "Menu");
    EXPECT_EQ(d.screen, "MainMenu");
    int labels = 0;
    for (const Element& e : d.elements)
        if (e.kind == "text" && !e.text.empty() && e.tw > 4) {
            ++labels;
            EXPECT_GT(Contrast(p, e.tx, e.ty, e.tw, e.th), 0.04f)
                << "no text drawn for \"" << e.text << "\"";
        }
    if (labels == 0)
        GTEST_SKIP() << "this scene's main menu has no labels";
}

TEST_F(WindowTest, ARunUnderTheAutopilotMovesTheWorldAndTheCounters) {
    ASSERT_TRUE(Play(720, 1280, "--autopilot --seed 7 --after 3 --every 3 --seconds 6.5"));
    const Picture a = Load(Series(0, "png")), b = Load(Series(1, "png"));
    ASSERT_EQ(a.width, 720);
    ASSERT_EQ(b.width, 720);
    const Dump da = ReadDump(Series(0, "txt")), db = ReadDump(Series(1, "txt"));
    EXPECT_EQ(da.state, "Playing");
    EXPECT_EQ(db.state, "Playing");
    // The track ahead of the ship (the middle of the picture) has moved on.
    int changed = 0, all = 0;
    for (int y = a.height / 3; y < a.height * 2 / 3; y += 4)
        for (int x = 0; x < a.width; x += 4, ++all) {
            const unsigned char *p = a.At(x, y), *q = b.At(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    EXPECT_GT(changed, all / 20);
    // Obstacles in their bright colours are in sight.
    int bright = 0;
    for (int y = 0; y < b.height; y += 4)
        for (int x = 0; x < b.width; x += 4)
            bright += b.At(x, y)[0] > 180 && b.At(x, y)[2] < 120;
    EXPECT_GT(bright, 20);
    // The in-run labels that the game rewrote between the two pictures.
    int labels = 0, differing = 0;
    for (const Element& e : db.elements) {
        if (e.kind != "text")
            continue;
        ++labels;
        bool same = false;
        for (const Element& f : da.elements)
            same = same || (f.name == e.name && f.text == e.text);
        differing += !same;
    }
    if (labels > 0) {
        EXPECT_GT(differing, 0) << "no in-run counter changed";
    }
}

TEST_F(WindowTest, LosingFocusDuringARunShowsThePause) {
    ASSERT_TRUE(Play(1280, 720, "--press enter@0.5 --blur 2 --after 2.6"));
    const Picture p = Load(Shot());
    ASSERT_EQ(p.width, 1280);
    const Dump d = ReadDump(Dir() / "ui.txt");
    EXPECT_EQ(d.state, "Paused");
    EXPECT_EQ(d.screen, "PauseMenu");
}

// The world drawn far to near without a depth buffer is the picture the depth buffer gave:
// over frames of a run (repeatable with --fixed-step) and of the ship menu's showcase, only
// pixels along edges differ, never a face.
TEST_F(WindowTest, TheWorldDrawnFarToNearLooksAsWithADepthBuffer) {
    struct Case {
        const char* name;
        int width, height;
        const char* options;
        int frames;
    };
    const Case cases[] = {
        {"a run", 720, 1280, "--autopilot --seed 7 --after 4 --every 4 --seconds 17", 4},
        {"a run, landscape", 1280, 720, "--autopilot --seed 3 --after 6 --every 4 --seconds 15", 3},
        {"the ship menu", 720, 1280,
         "--press down@1.2 --press enter@1.4 --after 2.4 --every 0.6 --seconds 3.7", 3},
    };
    for (const Case& c : cases) {
        const std::string options = std::string("--fixed-step ") + c.options;
        ASSERT_TRUE(Play(c.width, c.height, options, "plain")) << c.name;
        ASSERT_TRUE(Play(c.width, c.height, options + " --depth-buffer", "depth")) << c.name;
        int moved = 0;
        for (int i = 0; i < c.frames; ++i) {
            const Picture a = Load(Series(i, "png", "plain")), b = Load(Series(i, "png", "depth"));
            ASSERT_EQ(a.width, c.width) << c.name << " frame " << i;
            ASSERT_EQ(b.width, c.width) << c.name << " frame " << i;
            int differ = 0;
            for (std::size_t k = 0; k < a.rgb.size(); k += 3) {
                int d = 0;
                for (int j = 0; j < 3; ++j)
                    d = std::max(d, std::abs(a.rgb[k + j] - b.rgb[k + j]));
                differ += d > 24;
            }
            // At most one pixel in a thousand: a face of a box is hundreds on its own.
            EXPECT_LE(differ, c.width * c.height / 1000) << c.name << " frame " << i;
            if (i > 0) {
                const Picture prev = Load(Series(i - 1, "png", "plain"));
                moved += prev.rgb != a.rgb;
            }
        }
        EXPECT_GT(moved, 0) << c.name << ": the same picture throughout compares nothing";
    }
}

} // namespace
