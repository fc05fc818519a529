#pragma once
// What the store accepts: key and path syntax, and the caps that bound a value's nesting and
// size, so outside input (a write from a client, a record read back from disk) cannot make the
// store recurse or allocate without bound.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dl::cloudstore {

inline constexpr std::size_t kMaxDepth = 32;               // path segments + value nesting
inline constexpr std::size_t kMaxValueBytes = 16u << 20;   // one write, about its compact JSON size
inline constexpr std::size_t kMaxKeyBytes = 768;           // one key or path segment
inline constexpr std::size_t kMaxSnapshotBytes = 1u << 30; // a snapshot read back from disk

// A child name: 1 to kMaxKeyBytes bytes of valid UTF-8, none of . $ # [ ] / and no control
// characters.
[[nodiscard]] bool IsValidKey(std::string_view key);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Splits a slash-separated path ("" is the root) into its keys; nullopt when a key is invalid
// or the path is deeper than kMaxDepth. A leading or trailing slash is not allowed.
[[nodiscard]] std::optional<std::vector<std::string>> SplitPath(std::string_view path,
                                                                std::string* error = nullptr);

// A path's keys, borrowed from the path's text, which must outlive them.
struct PathKeys {
    std::array<std::string_view, kMaxDepth> keys;
    std::size_t size = 0;

    [[nodiscard]] std::span<const std::string_view> View() const { return {keys.data(), size}; }
};

// SplitPath into `out`, without allocating; false (reason in `error`) where SplitPath gives
// nullopt.
[[nodiscard]] bool SplitPathKeys(std::string_view path, PathKeys& out,
                                 std::string* error = nullptr);

// The deepest nesting of arrays and objects in JSON text (strings skipped), counting at most
// to `limit` + 1 so a hostile text is not scanned past the point of refusal.
[[nodiscard]] std::size_t NestingDepth(std::string_view text, std::size_t limit);

// Parses JSON text that came from outside: refused (nullopt, reason in `error`) when it is not
// valid JSON, nests deeper than `maxDepth` or is larger than `maxBytes`.
[[nodiscard]] std::optional<nlohmann::json> ParseBounded(std::string_view text,
                                                         std::size_t maxDepth,
                                                         std::string* error = nullptr,
                                                         std::size_t maxBytes = kMaxValueBytes);

// Checks a value about to be stored at a path `pathDepth` keys deep: object keys valid,
// strings valid UTF-8, no NaN or infinity, no binary, nesting within kMaxDepth, size within
// kMaxValueBytes.
[[nodiscard]] bool ValidateValue(const nlohmann::json& value, std::size_t pathDepth,
                                 std::string* error = nullptr);

// ValidateValue and, when the value passes, Normalize, in one walk. On false the value may be
// left half normalized (it is for throwing away).
[[nodiscard]] bool PrepareValue(nlohmann::json& value, std::size_t pathDepth,
                                std::string* error = nullptr);

// The value as the store keeps it: nulls inside objects removed, objects left empty by that
// (and empty objects) become null, which means "no value".
void Normalize(nlohmann::json& value);

} // namespace dl::cloudstore
