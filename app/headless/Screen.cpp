/*
 * Compares each frame with the last one and returns escape codes for the rows that differ, so the
 * caller must write out every result or later comparisons go wrong.
 */
#include "app/headless/Screen.h"

namespace dl::headless {

namespace {
void MoveTo(std::string& out, std::size_t row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ";1H";
}
} // namespace

std::string Screen::Update(const std::vector<std::string>& lines) {
    std::string out;
    if (clear_) {
        out += "\x1b[H\x1b[2J";
        shown_.clear();
        clear_ = false;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < shown_.size() && shown_[i] == lines[i])
            continue;
        MoveTo(out, i);
        out += lines[i];
        out += "\x1b[K"; // the rest of what was there
    }
    // Blanks rows left from a taller frame: going from ten lines to seven clears the last three.
    for (std::size_t i = lines.size(); i < shown_.size(); ++i) {
        MoveTo(out, i);
        out += "\x1b[K";
    }
    shown_ = lines;
    return out;
}

} // namespace dl::headless
