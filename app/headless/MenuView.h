#pragma once
// Draws a menu screen as text: a title line saying which screen it is, the screen's list, and
// the keys that act on it, fitted to the terminal. A list longer than the room scrolls to keep
// the selection in view.
#include <cstddef>
#include <string>
#include <vector>

namespace dl::headless {

struct MenuPage {
    std::string title;
    std::vector<std::string> body;
    std::size_t focus = 0; // the body line kept in view
    std::vector<std::string> keys;
};

// At most `rows` lines, none longer than `columns` - 1.
[[nodiscard]] std::vector<std::string> RenderMenu(const MenuPage& page, int rows, int columns);

} // namespace dl::headless
