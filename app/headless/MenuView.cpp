#include "app/headless/MenuView.h"

#include <algorithm>

namespace dl::headless {

namespace {
std::string Fit(const std::string& line, std::size_t width) {
    return line.size() <= width ? line : line.substr(0, width);
}
} // namespace

std::vector<std::string> RenderMenu(const MenuPage& page, int rows, int columns) {
    const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 1));
    const std::size_t height = static_cast<std::size_t>(std::max(rows, 1));
    std::vector<std::string> out;
    out.push_back(Fit(page.title, width));
    // Title, a gap, the body, a gap, the keys; the keys give way to the body last.
    const std::size_t keys = std::min(page.keys.size(), height > 3 ? height - 3 : 0);
    const std::size_t room = height > 3 + keys ? height - 3 - keys : (height > 1 ? height - 1 : 0);
    out.emplace_back();
    std::size_t first = 0;
    std::size_t shown = std::min(room, page.body.size());
    if (page.body.size() > room && room > 0) {
        // Keep the focused line in view, with a line saying more is above or below.
        const std::size_t focus = std::min(page.focus, page.body.size() - 1);
        first = focus + 1 > room / 2 ? focus + 1 - room / 2 : 0;
        first = std::min(first, page.body.size() - room);
    }
    for (std::size_t i = 0; i < shown; ++i) {
        std::string line = page.body[first + i];
        if (i == 0 && first > 0)
            line = "^ more above";
        else if (i + 1 == shown && first + shown < page.body.size())
            line = "v more below";
        out.push_back(Fit("  " + line, width));
    }
    if (keys > 0) {
        out.emplace_back();
        for (std::size_t i = 0; i < keys; ++i)
            out.push_back(Fit(page.keys[i], width));
    }
    if (out.size() > height)
        out.resize(height);
    return out;
}

} // namespace dl::headless
