#pragma once
// Where a real keyboard's typing goes: the on-screen keyboard of whichever screen waits for
// text (the account chooser's name, the cloud account's fields). Both front-ends ask each frame;
// while a screen takes text, letter keys type instead of acting (so "q" is a letter there).
#include <functional>
#include <optional>
#include <string_view>

namespace dl::scene {
struct MainScene;
}

namespace dl::app {

struct TextEntry {
    std::function<void(std::string_view)> type; // UTF-8 as typed; the keyboard filters it
    std::function<void()> erase;                // the last character
};

// The keyboard of the screen on show that takes text, or nothing.
[[nodiscard]] std::optional<TextEntry> ActiveTextEntry(scene::MainScene& scene);

} // namespace dl::app
