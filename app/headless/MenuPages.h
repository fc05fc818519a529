#pragma once
// The terminal's side of the main scene's screens: which view a moment needs (the track while
// a run plays or counts down, the menu list otherwise), the menu page drawn from the scene's
// own controls with the keys that act on it, and the arrow keys moving the event system's
// selection (or a selected slider's value).
#include <string>
#include <vector>

#include "app/headless/Terminal.h"

namespace dl::scene {
struct MainScene;
}

namespace dl::headless {

// True while the in-run display is up: the terminal draws the track.
[[nodiscard]] bool ShowsTrack(const scene::MainScene& scene);

// The menu page for a terminal of rows x columns.
[[nodiscard]] std::vector<std::string> RenderMenuPage(const scene::MainScene& scene, int rows,
                                                      int columns);

// An arrow key on the menus: `step` -1 or 1. Up and down (and left and right off a slider) move
// the selection through the usable controls in reading order; left and right on a slider move
// its value by a step, as dragging it would.
void MoveInMenu(scene::MainScene& scene, int step, bool horizontal);

// A key on the account chooser while it waits for a name: letters and spaces type into the
// name field through the chooser's own keyboard, backspace erases. True when it took the key.
bool TypeName(scene::MainScene& scene, const KeyPress& press);

// The key lines under the track (a person's keys, or that the autopilot plays), with the
// glyph legend.
[[nodiscard]] std::vector<std::string> RunKeys(bool person);

} // namespace dl::headless
