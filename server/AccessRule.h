#pragma once
// Who may touch what in the cloud tree: a signed-in user writes only its own save and its own
// leaderboard entry, reads only its own save, and reads the whole leaderboard.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dl::server {

// The path's child names; empty names (a leading, trailing or doubled slash) make it invalid.
[[nodiscard]] bool SplitPath(std::string_view path, std::vector<std::string>& parts);

[[nodiscard]] bool MayRead(std::string_view uid, const std::vector<std::string>& parts);
[[nodiscard]] bool MayWrite(std::string_view uid, const std::vector<std::string>& parts);

// Whether `value` has the shape of what lives at `parts`: a leaderboard entry is an object of
// whole-number "highscore" and "performance" and text "nickname" and "platform" (each may be
// missing), a save is an object; null removes either.
[[nodiscard]] bool FitsAt(const std::vector<std::string>& parts, const nlohmann::json& value);

} // namespace dl::server
