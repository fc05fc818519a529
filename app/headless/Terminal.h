#pragma once
// The terminal the headless runner plays in: raw single-key input when standard input is a
// terminal (restored on exit), and whole-screen redraws.
#include <string>
#include <vector>

namespace dl::headless {

enum class TermKey { None, Left, Right, Up, Down, Start, Pause, Resume, Stop, SlowDown, Quit };

class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    [[nodiscard]] bool Interactive() const { return interactive_; }
    // Every key pressed since the last call, in order; never blocks.
    [[nodiscard]] std::vector<TermKey> ReadKeys();
    // Clears the screen (when interactive) and prints the lines.
    void Draw(const std::vector<std::string>& lines);

private:
    bool interactive_ = false;
    bool rawMode_ = false;
    struct Saved;
    Saved* saved_ = nullptr;
};

} // namespace dl::headless
