#pragma once
// UTF-8 decoding for the interface's text (player nicknames come from the leaderboard, so any
// byte sequence may arrive). Bad sequences decode to U+FFFD and never stall the walk.
#include <cstddef>
#include <string_view>

namespace dl::desktop {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point starting at byte `index` of `text`; `index` moves past it (always by at least
// one byte). Overlong forms, surrogates, values above U+10FFFF and cut-off sequences give
// U+FFFD.
[[nodiscard]] char32_t NextCodePoint(std::string_view text, std::size_t& index);

} // namespace dl::desktop
