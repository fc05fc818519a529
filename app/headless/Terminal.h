#pragma once
// The terminal the headless runner plays in: raw single-key input when standard input is a
// terminal, the picture drawn line by line where it changed, the size followed as the terminal
// is resized. Whatever ends the game, the terminal is left as it was found: echo and line mode
// back, the cursor shown, the player's screen restored.
#include <optional>
#include <string>
#include <vector>

#include "app/common/Actions.h"
#include "app/headless/Screen.h"

namespace dl::headless {

enum class TermKey {
    None,
    Left,
    Right,
    Up,
    Down,
    Start,
    Pause,
    Resume,
    Stop,
    SlowDown,
    Quit,
    Back,
    Enter,
    Erase // backspace
};

// A key as pressed: what it does, and the letter or space it types where a name is typed (0
// for the other keys).
struct KeyPress {
    TermKey key = TermKey::None;
    char typed = 0;
};

// The shared action a key stands for; nothing for the steering keys.
[[nodiscard]] std::optional<app::Action> ActionOf(TermKey key);

// The keys in the bytes a terminal sends: arrows (ESC [ A..D), a lone ESC as the back key,
// backspace, and the letters of the key list; every letter and space also as typed text.
[[nodiscard]] std::vector<KeyPress> ParsePresses(const unsigned char* bytes, std::size_t count);
// The same, only the keys that act.
[[nodiscard]] std::vector<TermKey> ParseKeys(const unsigned char* bytes, std::size_t count);

class Terminal {
public:
    struct Size {
        int rows = 24;
        int columns = 80;
    };

    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    [[nodiscard]] bool Interactive() const { return interactive_; }
    // Every key pressed since the last call, in order; never blocks.
    [[nodiscard]] std::vector<KeyPress> ReadKeys();
    // The terminal's size now (read again after it was resized).
    [[nodiscard]] Size CurrentSize();
    // Draws the lines (they fit the size) over what is on the screen.
    void Draw(const std::vector<std::string>& lines);
    // Puts the terminal back as it was found. Safe to call more than once; the destructor and
    // the process's exit call it too.
    void Restore();

private:
    bool interactive_ = false;
    bool rawMode_ = false;
    Size size_;
    Screen screen_;
};

} // namespace dl::headless
