#pragma once
// What the terminal shows, kept so a frame rewrites only the lines that changed: a steady
// picture costs nothing to draw and does not flicker.
#include <string>
#include <vector>

namespace dl::headless {

class Screen {
public:
    // The escape codes that turn the terminal's contents into `lines` (each one already fits the
    // width). The first frame, and the first after Invalidate, clears the screen once.
    [[nodiscard]] std::string Update(const std::vector<std::string>& lines);
    // The terminal's contents are unknown (it was resized): the next frame is drawn whole.
    void Invalidate() { clear_ = true; }

private:
    std::vector<std::string> shown_;
    bool clear_ = true;
};

} // namespace dl::headless
