/*
 * Reduces JSON values to sort keys and compares those keys, so a value compared many times needs
 * its JSON inspected once. SortKey::Of picks the rank and fills the one field that rank needs; the
 * inline Compare settles differing ranks and integer pairs, leaving CompareSameRank the rest.
 * Mixed number pairs go on to CompareIntReal. It keeps no shared state.
 */
#include "cloudstore/ValueOrder.h"

#include <cmath>
#include <limits>

namespace dl::cloudstore {

// Exact comparison of an integer with a double: converting the integer to double could round
// (above 2^53) and call two different numbers equal.
int detail::CompareIntReal(std::int64_t i, double d) {
    if (std::isnan(d))
        return -1; // never stored (writes refuse NaN); keeps the order total
    // 2^63 is exact as a double, while the largest int64 is not. These bounds also keep the cast
    // below defined; -2^63 itself passes and fits.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (d >= kTwo63)
        return -1;
    if (d < -kTwo63)
        return 1;
    // Truncation goes toward zero, so the fraction can lie on either side: for i = -2 and d =
    // -2.5, whole is -2, d is below it, and the result is 1.
    const double whole = std::trunc(d);
    const auto asInt = static_cast<std::int64_t>(whole); // exact: |whole| < 2^63
    if (i != asInt)
        return i < asInt ? -1 : 1;
    if (d == whole)
        return 0;
    // Same whole part: the fraction decides.
    return d > whole ? -1 : 1;
}

namespace {

template <class T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

SortKey SortKey::Of(const nlohmann::json* value) {
    SortKey k;
    if (value == nullptr)
        return k;
    switch (value->type()) {
    case nlohmann::json::value_t::boolean:
        k.rank = value->get<bool>() ? Rank::True : Rank::False;
        break;
    case nlohmann::json::value_t::number_integer:
        k.rank = Rank::Number;
        k.isInteger = true;
        k.integer = value->get<std::int64_t>();
        break;
    case nlohmann::json::value_t::number_unsigned: {
        k.rank = Rank::Number;
        const auto u = value->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            k.isInteger = true;
            k.integer = static_cast<std::int64_t>(u);
        } else {
            // 2^63 and 2^63 + 1 both become 2^63 here and compare equal.
            k.real = static_cast<double>(u); // beyond int64: the double's rounding is the order
        }
        break;
    }
    case nlohmann::json::value_t::number_float:
        k.rank = Rank::Number;
        k.real = value->get<double>();
        break;
    case nlohmann::json::value_t::string:
        k.rank = Rank::String;
        k.text = value->get_ref<const std::string&>();
        break;
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
        k.rank = Rank::Object;
        break;
    default:
        break; // null, discarded
    }
    return k;
}

int detail::CompareSameRank(const SortKey& a, const SortKey& b) {
    switch (a.rank) {
    case SortKey::Rank::Number:
        if (a.isInteger && b.isInteger)
            return Sign(a.integer, b.integer);
        if (!a.isInteger && !b.isInteger)
            return Sign(a.real, b.real);
        // CompareIntReal takes the integer first, so when `b` holds it the operands swap and the
        // result is negated.
        return a.isInteger ? CompareIntReal(a.integer, b.real) : -CompareIntReal(b.integer, a.real);
    case SortKey::Rank::String: {
        const int c = a.text.compare(b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The remaining ranks carry no further data, so equal rank means equal value.
    default:
        return 0;
    }
}

int CompareValues(const nlohmann::json* a, const nlohmann::json* b) {
    return Compare(SortKey::Of(a), SortKey::Of(b));
}

} // namespace dl::cloudstore
