#pragma once
// The interface's built-in bitmap font: 5 x 7 pixel glyphs for the digits, both alphabets and the
// symbols the screens use, so the game needs no font file. Text is laid out as lit squares in
// screen pixels, origin at the lower left, which the renderer draws as rectangles.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace dl::desktop::font {

inline constexpr int kColumns = 5;
inline constexpr int kRows = 7;
inline constexpr int kAdvance = 6;    // columns from one glyph to the next
inline constexpr int kLineHeight = 9; // rows from one line to the next

// The glyph's rows, top row first, bit 4 the leftmost column; nullptr for a character the font
// lacks (the space has an empty glyph).
[[nodiscard]] const std::uint8_t* Glyph(char c);

// Width in screen pixels of `text` drawn at `scale` (screen pixels per font pixel), without the
// gap after the last glyph.
[[nodiscard]] float TextWidth(std::string_view text, float scale);

// Appends the lit pixels of `text` to `out`, the text's lower-left corner at (x, y). The lit
// pixels of a glyph row that touch are merged into one rectangle. A character the font lacks is
// drawn as '?'.
void Layout(std::string_view text, float x, float y, float scale, std::vector<Rect>& out);

} // namespace dl::desktop::font
