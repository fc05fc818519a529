#pragma once
// The order of a JSON-tree database's children by one child's value: missing or null first,
// then false, then true, then numbers ascending (integers and doubles compared exactly), then
// strings in byte order, then objects and arrays (all equal to each other). Equal values fall
// back to the child's key, ascending.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace dl::cloudstore {

// A child value reduced to what the order looks at. Cheap to compare; holds a copy of a string
// value only.
struct SortKey {
    enum class Rank : std::uint8_t { Null, False, True, Number, String, Object };
    Rank rank = Rank::Null;
    bool isInteger = false; // numbers: `integer` holds it exactly, else `real`
    std::int64_t integer = 0;
    double real = 0;
    std::string text;

    // The key of a value; nullptr (a missing child) sorts as null.
    [[nodiscard]] static SortKey Of(const nlohmann::json* value);
};

namespace detail {
[[nodiscard]] int CompareSameRank(const SortKey& a, const SortKey& b);
// An integer against a double, exactly (no rounding of the integer).
[[nodiscard]] int CompareIntReal(std::int64_t i, double d);
} // namespace detail

// Negative, zero or positive as `a` sorts before, with or after `b` (values only, no key).
// Inline for the common case (two integers), which every index step takes.
[[nodiscard]] inline int Compare(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == SortKey::Rank::Number && a.isInteger && b.isInteger)
        return a.integer < b.integer ? -1 : (b.integer < a.integer ? 1 : 0);
    return detail::CompareSameRank(a, b);
}

// Compares two child values (nullptr: missing) as the order does, without the key.
[[nodiscard]] int CompareValues(const nlohmann::json* a, const nlohmann::json* b);

} // namespace dl::cloudstore
