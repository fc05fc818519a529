#pragma once
// Compact JSON text of a stored value, byte for byte as nlohmann's dump() writes it, without
// its output adapter's call per character: a query answer writes the text of every child it
// returns. Strings and keys must be well-formed UTF-8, as the store holds them (TreeLimits.h);
// the text is not checked again.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dl::cloudstore {

// Appends `value` as compact JSON text.
void AppendJson(const nlohmann::json& value, std::string& out);

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string_view text, std::string& out);

} // namespace dl::cloudstore
