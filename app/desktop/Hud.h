#pragma once
// The in-run display and the run's menus as the desktop draws them: the counters, bars and
// wallet read from the game each frame, the screen of each run state with its buttons, and the
// keys. BuildHud lays it all out in render pixels (origin at the lower left) as flat rectangles
// and text; the clickable parts come back as click targets for the input mapper.
#include <cstdint>
#include <string>
#include <vector>

#include "app/desktop/Geometry.h"
#include "app/desktop/InputMapper.h"
#include "platform/Math.h"

namespace dl::scene {
struct RunScene;
}

namespace dl::desktop {

enum class RunState { Menu, Playing, Paused, Dead, Resuming };

// The run state the flags describe (GameFlow::Globals).
[[nodiscard]] RunState CurrentRunState();
[[nodiscard]] const char* RunStateName(RunState state);

struct HudModel {
    RunState state = RunState::Menu;
    float speed = 0; // smoothed, units per second
    std::int64_t runScore = 0, tmpScore = 0;
    std::int64_t runPremium = 0, tmpPremium = 0;
    float combo = 0;
    float health = 0, maxHealth = 0, shields = 0, maxShield = 0;
    int slowdowns = 0;
    std::int64_t common = 0, premium = 0, best = 0;
    std::string countdown; // the resume countdown while it shows ("3", "2", "1", "GO")
    std::int64_t resumePrice = 0;
    Rect pauseButton{}, slowButton{}; // the scene's two on-screen buttons; empty: not laid out
};

// Everything the display shows, read from the scene and the process-wide run values.
[[nodiscard]] HudModel ReadHud(const scene::RunScene& scene);

struct HudText {
    std::string text;
    float x, y;  // lower-left corner, render pixels
    float scale; // render pixels per font pixel
    Color color;
};

struct HudFrame {
    std::vector<HudText> texts;
    std::vector<ClickTarget> targets;
    Mesh mesh; // panels, bars and every text's pixels, in drawing order

    // The first text containing `part`, or nullptr (for tests and tools).
    [[nodiscard]] const HudText* Find(std::string_view part) const;
};

// The keys line shown at the bottom of every screen.
[[nodiscard]] const char* KeysLine();

// Lays the display out for a `width` x `height` pixel picture.
void BuildHud(const HudModel& model, float width, float height, HudFrame& out);

} // namespace dl::desktop
