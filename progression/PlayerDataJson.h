#pragma once
// The save record as one flat JSON object: the 25 members in declaration order under their
// names, without white space; integers in decimal, booleans as true/false, saveID as a string
// and shipList as an array of booleans, either of them null when absent. A save id that is not
// valid UTF-8 is written with U+FFFD in place of each stray byte.
#include <string>
#include <string_view>

#include "progression/PlayerData.h"

namespace dl {

[[nodiscard]] std::string PlayerDataToJson(const PlayerData& data);

enum class UnknownKeys { Ignore, Reject };

// Reads such an object into `out`. Missing keys leave the member zero, false or absent; unknown
// keys are skipped or, with Reject, an error (a repair tool wants to hear about a typo). On
// failure `out` is unchanged and `error` says what and where.
bool PlayerDataFromJson(std::string_view json, PlayerData& out, std::string* error = nullptr,
                        UnknownKeys unknown = UnknownKeys::Ignore);

} // namespace dl
