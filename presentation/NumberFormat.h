#pragma once
// How numbers are shown on the interface, and a fixed-capacity text builder so the in-run
// display can rebuild its labels every refresh without touching the heap.
//
// The formats:
//   Integer      a decimal integer, "-" for negatives, no grouping ("12345").
//   General      up to 7 significant digits, trailing zeros dropped ("10", "7.5", "0.9");
//                exponents below -4 or above 6 switch to scientific form ("1.5E+07", "1E-05").
//   Fixed(n)     exactly n decimals ("8.00").
// Decimal rounding of the shown digits is to the nearest, halves away from zero, on the exact
// value of the float. A result whose shown digits are all zero never carries a minus sign.
// NaN and the infinities read "NaN", "Infinity" and "-Infinity".
//
// The decimal separator follows the player's locale: the first non-empty of LC_ALL, LC_NUMERIC
// and LANG (the POSIX order). Unset, "C" or "POSIX" means ".", and so does a locale that is not
// installed or whose separator is neither "." nor "," (the fallback). The choice is made once, on
// first use; SetDecimalSeparator overrides it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/GlobalsRegistry.h"

namespace dl {

class NumberFormat {
public:
    // The separator in use (the player's locale unless overridden).
    [[nodiscard]] static char DecimalSeparator();
    // Overrides the player's locale ('.' or ','; anything else is ignored).
    static void SetDecimalSeparator(char separator);
    // The separator a locale name stands for, by the rules above (no caching, no override).
    [[nodiscard]] static char SeparatorForLocale(std::string_view localeName);
    // Back to the process-start state: the player's locale, looked up again on next use.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

    // The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
    [[nodiscard]] static float RoundHalfEven(float value);
    // A number two values share exactly when Fixed(decimals) shows them alike (under the same
    // separator), so a label can be rebuilt only when its text would change.
    [[nodiscard]] static std::uint64_t FixedKey(float value, int decimals);

    // Allocating forms for screens that are not refreshed every frame.
    [[nodiscard]] static std::string Integer(std::int64_t value);
    [[nodiscard]] static std::string General(float value);
    [[nodiscard]] static std::string Fixed(float value, int decimals);
};

// A label text built in place: appends never allocate; what does not fit in the capacity is
// cut off (the longest label of the game is far shorter).
class LabelText {
public:
    static constexpr std::size_t kCapacity = 128;

    LabelText& Clear() {
        length_ = 0;
        return *this;
    }
    LabelText& Append(std::string_view text);
    LabelText& Append(char c);
    LabelText& AppendInteger(std::int64_t value);
    LabelText& AppendGeneral(float value);
    LabelText& AppendFixed(float value, int decimals);
    // The value rounded half to even, shown as a whole number (exact for any float).
    LabelText& AppendRounded(float value);

    [[nodiscard]] std::string_view View() const { return {buffer_, length_}; }
    [[nodiscard]] std::size_t Size() const { return length_; }

private:
    char buffer_[kCapacity];
    std::size_t length_ = 0;
};

} // namespace dl
