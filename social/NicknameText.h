#pragma once
// Player names come from other players' entries in the cloud: before one reaches a label it is
// made plain text of a sane length.
#include <cstddef>
#include <string>
#include <string_view>

namespace dl {

// The most characters (code points) of a name a row shows.
inline constexpr std::size_t kMaxNicknameCharacters = 24;

// The name without control characters (C0, DEL, C1, the bidirectional controls and the line and
// paragraph separators) and without bytes that are not UTF-8, cut after
// kMaxNicknameCharacters characters.
[[nodiscard]] std::string PlainNickname(std::string_view raw);

} // namespace dl
