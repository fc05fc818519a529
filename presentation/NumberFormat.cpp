#include "presentation/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <optional>

namespace dl {

namespace {

std::optional<char> g_override;
std::optional<char> g_fromLocale;

// The exact decimal digits of a finite, non-negative value: value = 0.d1 d2 d3 ... x 10^(point),
// so d1 sits at the power point - 1. 80 significant digits are far more than any float needs to
// decide a rounding at the 7th significant digit or at a few decimals.
struct Digits {
    static constexpr int kCount = 80;
    char d[kCount + 2]; // one spare in front for a carry, one behind for its shift
    int count = 0;      // significant digits held (from d + 1)
    int point = 0;      // decimal exponent of the digit string
    bool zero = true;
};

Digits ExactDigits(double value) {
    Digits out;
    if (value == 0.0) {
        out.count = 0;
        return out;
    }
    char text[Digits::kCount + 16];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                Digits::kCount - 1);
    // "d.ddd...e+XX"
    const char* p = text;
    int n = 0;
    while (p < result.ptr && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            out.d[1 + n++] = *p;
        ++p;
    }
    int exponent = 0;
    if (p < result.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
    out.count = n;
    out.point = exponent + 1;
    out.zero = false;
    return out;
}

// Keeps the first `keep` significant digits, rounding halves away from zero. `keep` may be 0 or
// negative (everything is below the last shown place).
void RoundTo(Digits& digits, int keep) {
    if (digits.zero)
        return;
    if (keep < 0) {
        digits.zero = true;
        return;
    }
    const bool up = keep < digits.count && digits.d[1 + keep] >= '5';
    digits.count = std::min(keep, digits.count);
    if (up) {
        int i = digits.count; // last kept digit, 1-based; 0 when nothing is kept
        while (i >= 1 && digits.d[i] == '9') {
            digits.d[i] = '0';
            --i;
        }
        if (i >= 1) {
            ++digits.d[i];
        } else {
            // a carry out of the first digit (or rounding up from nothing): a leading 1
            digits.d[0] = '1';
            for (int k = digits.count; k >= 0; --k)
                digits.d[k + 1] = digits.d[k];
            digits.count += 1;
            digits.point += 1;
        }
    }
    // trailing zeros carry no information
    while (digits.count > 0 && digits.d[digits.count] == '0')
        --digits.count;
    if (digits.count == 0)
        digits.zero = true;
}

// The digit at a decimal power (0 = units) of a rounded digit string.
char DigitAt(const Digits& digits, int power) {
    if (digits.zero)
        return '0';
    const int index = digits.point - 1 - power; // 0-based into d + 1
    return index >= 0 && index < digits.count ? digits.d[1 + index] : '0';
}

bool NonFinite(LabelText& out, float value) {
    if (std::isnan(value)) {
        out.Append("NaN");
        return true;
    }
    if (std::isinf(value)) {
        out.Append(value < 0 ? "-Infinity" : "Infinity");
        return true;
    }
    return false;
}

// Fast exact path. A float is m * 2^k with m below 2^24, so |value| * 10^d = m * 5^d * 2^(k+d)
// is exact in a double for d up to 7 (5^7 < 2^17), and so are its floor and fraction: the
// halves-away rounding below sees the float's exact value, as the digit path does.
constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr double kExactLimit = 4.0e15; // well inside a double's 2^53 whole numbers

// |value| * 10^decimals rounded halves away from zero; false when the fast path cannot be exact.
bool ScaledRound(float value, int decimals, std::uint64_t& out) {
    if (decimals < 0 || decimals > 7)
        return false;
    const double scaled = std::fabs(static_cast<double>(value)) * kPow10[decimals];
    if (!(scaled < kExactLimit))
        return false;
    const double whole = std::floor(scaled);
    out = static_cast<std::uint64_t>(whole) + (scaled - whole >= 0.5 ? 1u : 0u);
    return true;
}

// Writes n / 10^decimals with the separator, every decimal kept (trim: trailing zeros dropped).
void AppendScaled(LabelText& out, std::uint64_t n, int decimals, bool negative, bool trim) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    int count = static_cast<int>(result.ptr - digits);
    if (negative && n != 0)
        out.Append('-');
    const int whole = count - decimals;
    if (whole <= 0) {
        out.Append('0');
    } else {
        out.Append(std::string_view(digits, static_cast<std::size_t>(whole)));
    }
    int last = count; // one past the last fractional digit to show
    if (trim)
        while (last > std::max(whole, 0) && digits[last - 1] == '0')
            --last;
    const int shown = last - std::max(whole, 0) + (whole < 0 ? -whole : 0);
    if (decimals == 0 || shown <= 0)
        return;
    out.Append(NumberFormat::DecimalSeparator());
    for (int i = whole; i < 0; ++i)
        out.Append('0');
    for (int i = std::max(whole, 0); i < last; ++i)
        out.Append(digits[i]);
}

char LocaleSeparatorOnce() {
    if (!g_fromLocale) {
        const char* name = nullptr;
        for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                name = value;
                break;
            }
        }
        g_fromLocale = NumberFormat::SeparatorForLocale(name ? name : "");
    }
    return *g_fromLocale;
}

} // namespace

char NumberFormat::DecimalSeparator() {
    return g_override ? *g_override : LocaleSeparatorOnce();
}

void NumberFormat::SetDecimalSeparator(char separator) {
    if (separator == '.' || separator == ',')
        g_override = separator;
}

char NumberFormat::SeparatorForLocale(std::string_view localeName) {
    if (localeName.empty() || localeName == "C" || localeName == "POSIX")
        return '.';
    try {
        const std::locale locale{std::string(localeName)};
        const char separator = std::use_facet<std::numpunct<char>>(locale).decimal_point();
        return separator == ',' ? ',' : '.';
    } catch (...) {
        // not installed on this machine (or not a locale name at all)
        return '.';
    }
}

void NumberFormat::Reset() {
    g_override.reset();
    g_fromLocale.reset();
}

float NumberFormat::RoundHalfEven(float value) {
    if (!std::isfinite(value))
        return value;
    // below 2^23 the fraction is exact; above it every float is already whole
    const float whole = std::floor(value);
    const float fraction = value - whole;
    if (fraction > 0.5f || (fraction == 0.5f && std::fmod(whole, 2.0f) != 0.0f))
        return whole + 1.0f;
    return whole;
}

std::uint64_t NumberFormat::FixedKey(float value, int decimals) {
    decimals = std::clamp(decimals, 0, 15);
    // The digits shown are n / 10^decimals, with a minus sign only when n is not zero.
    if (std::uint64_t n = 0; ScaledRound(value, decimals, n))
        return n == 0 ? 0 : n << 1 | (std::signbit(value) ? 1u : 0u);
    // Beyond the exact range (and for NaN and the infinities) the value itself: the top bit
    // keeps these apart from the digit counts above, which stay far below 2^62.
    return std::uint64_t{1} << 63 | std::bit_cast<std::uint32_t>(value);
}

std::string NumberFormat::Integer(std::int64_t value) {
    LabelText text;
    return std::string(text.AppendInteger(value).View());
}

std::string NumberFormat::General(float value) {
    LabelText text;
    return std::string(text.AppendGeneral(value).View());
}

std::string NumberFormat::Fixed(float value, int decimals) {
    LabelText text;
    return std::string(text.AppendFixed(value, decimals).View());
}

LabelText& LabelText::Append(std::string_view text) {
    const std::size_t n = std::min(text.size(), kCapacity - length_);
    for (std::size_t i = 0; i < n; ++i)
        buffer_[length_ + i] = text[i];
    length_ += n;
    return *this;
}

LabelText& LabelText::Append(char c) {
    if (length_ < kCapacity)
        buffer_[length_++] = c;
    return *this;
}

LabelText& LabelText::AppendInteger(std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

LabelText& LabelText::AppendFixed(float value, int decimals) {
    if (NonFinite(*this, value))
        return *this;
    decimals = std::clamp(decimals, 0, 15);
    if (std::uint64_t n = 0; ScaledRound(value, decimals, n)) {
        AppendScaled(*this, n, decimals, std::signbit(value), false);
        return *this;
    }
    Digits digits = ExactDigits(std::fabs(static_cast<double>(value)));
    // keep every digit down to the power -decimals
    RoundTo(digits, digits.point + decimals);
    if (!digits.zero && std::signbit(value))
        Append('-');
    const int top = digits.zero ? 0 : std::max(digits.point - 1, 0);
    for (int power = top; power >= 0; --power)
        Append(DigitAt(digits, power));
    if (decimals > 0) {
        Append(NumberFormat::DecimalSeparator());
        for (int power = -1; power >= -decimals; --power)
            Append(DigitAt(digits, power));
    }
    return *this;
}

LabelText& LabelText::AppendGeneral(float value) {
    if (NonFinite(*this, value))
        return *this;
    constexpr int kPrecision = 7; // what a single-precision float reliably holds
    // Values from 0.1 up to 10^7 keep 7 significant digits with at most 7 decimals.
    const double size = std::fabs(static_cast<double>(value));
    if (size >= 0.1 && size < 1e7) {
        int integerDigits = 0; // 10^(integerDigits - 1) <= size, 0 below 1
        while (integerDigits < 7 && size >= kPow10[integerDigits])
            ++integerDigits;
        const int decimals = kPrecision - std::max(integerDigits, 0);
        std::uint64_t n = 0;
        // A carry up to 10^7 (9999999.5) changes the exponent: the digit path handles it.
        if (ScaledRound(value, decimals, n) && n < 10'000'000u) {
            AppendScaled(*this, n, decimals, std::signbit(value), true);
            return *this;
        }
    }
    Digits digits = ExactDigits(std::fabs(static_cast<double>(value)));
    RoundTo(digits, kPrecision);
    if (digits.zero)
        return Append('0');
    if (std::signbit(value))
        Append('-');
    const int exponent = digits.point - 1; // of the first digit
    const char separator = NumberFormat::DecimalSeparator();
    if (exponent > -5 && exponent < kPrecision) {
        if (exponent >= 0) {
            for (int power = exponent; power >= 0; --power)
                Append(DigitAt(digits, power));
            if (digits.count > exponent + 1) {
                Append(separator);
                for (int i = exponent + 1; i < digits.count; ++i)
                    Append(digits.d[1 + i]);
            }
        } else {
            Append('0').Append(separator);
            for (int i = 0; i < -exponent - 1; ++i)
                Append('0');
            for (int i = 0; i < digits.count; ++i)
                Append(digits.d[1 + i]);
        }
        return *this;
    }
    Append(digits.d[1]);
    if (digits.count > 1) {
        Append(separator);
        for (int i = 1; i < digits.count; ++i)
            Append(digits.d[1 + i]);
    }
    Append('E').Append(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        Append('0');
    return AppendInteger(magnitude);
}

LabelText& LabelText::AppendRounded(float value) {
    // Below 2^22, adding and taking away 1.5 * 2^23 rounds to the nearest whole number, halves
    // to even, exactly; a whole number reads as its integer (a zero never carries a sign).
    constexpr float kShift = 12582912.0f;
    if (std::fabs(value) < 4194304.0f)
        return AppendInteger(static_cast<std::int64_t>((value + kShift) - kShift));
    return AppendFixed(NumberFormat::RoundHalfEven(value), 0);
}

} // namespace dl
