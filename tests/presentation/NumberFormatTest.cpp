// How numbers read on the interface: the three formats, both decimal separators, the locale
// fallback, half-to-even rounding of the counters, and the allocation-free label builder.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "common/ResetAll.h"
#include "presentation/ExtensionMethods.h"
#include "presentation/NumberFormat.h"

namespace dl {
namespace {

// Checks number texts in two ways: tables of hand-picked values, and large random runs compared
// with slow reference formatters built on std::to_chars. The references work on decimal digit
// strings and always write a dot, so a test comparing fractions with them selects the dot first.
// The decimal separator is static state shared by all formatting, which is why it is reset around
// each test. The label builder and the keys that decide when a label is rebuilt are held to the
// same texts.
class NumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetAll(); }
    void TearDown() override { testing::ResetAll(); }
};

// Works on its own copy. Texts without a dot, such as "NaN" or "1E+11", come back unchanged, so
// one expected column serves both separators.
std::string Swap(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

// Seven significant digits are kept. 16777216 has eight, so it becomes 1.677722E+07, while 9999999
// still fits and stays plain.
TEST_F(NumberFormatTest, GeneralFormatWithBothSeparators) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {10.0f, "10"},
        {7.5f, "7.5"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {-2.25f, "-2.25"},
        {1.0f / 3.0f, "0.3333333"},
        {0.9f, "0.9"}, // 0.89999998 as a float: 7 digits hide the noise
        {0.99000001f, "0.99"},
        {123456.7f, "123456.7"},
        {1234567.0f, "1234567"},
        {9999999.0f, "9999999"},
        {16777216.0f, "1.677722E+07"},
        {99999997952.0f, "1E+11"}, // 9999999|7952: the carry moves the exponent
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {0.000012345f, "1.2345E-05"},
        {16777.125f, "16777.13"}, // an exact tie rounds away from zero
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        NumberFormat::SetDecimalSeparator('.');
        EXPECT_EQ(NumberFormat::General(c.value), c.text) << c.value;
        NumberFormat::SetDecimalSeparator(',');
        EXPECT_EQ(NumberFormat::General(c.value), Swap(c.text)) << c.value;
    }
}

TEST_F(NumberFormatTest, FixedTwoDecimalsWithBothSeparators) {
    // A negative value that rounds to zero loses its sign, as -0.001 does, and 1e20f prints the
    // exact value the float holds instead of padding with zeros.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {8.0f, "8.00"},
        {12.345678f, "12.35"},
        {0.0f, "0.00"},
        {-0.001f, "0.00"},
        {-1.5f, "-1.50"},
        {9.999f, "10.00"},
        {0.125f, "0.13"},
        {0.005f, "0.00"}, // the float is 0.00499999989: below the half
        {1e20f, "100000002004087734272.00"},
    };
    for (const auto& c : cases) {
        NumberFormat::SetDecimalSeparator('.');
        EXPECT_EQ(NumberFormat::Fixed(c.value, 2), c.text) << c.value;
        NumberFormat::SetDecimalSeparator(',');
        EXPECT_EQ(NumberFormat::Fixed(c.value, 2), Swap(c.text)) << c.value;
    }
    // The comma is still selected, yet no separator appears at zero decimals. The tie goes away
    // from zero here, whereas the counters turn 2.5 into 2.
    EXPECT_EQ(NumberFormat::Fixed(2.5f, 0), "3");
}

// An independent reference: the exact decimal expansion from the standard library, rounded by
// hand, halves away from zero.
std::string Increment(std::string digits) {
    // Adds one to the last digit and carries leftwards: "1299" becomes "1300". All nines come back
    // one digit longer, "999" as "1000", and both callers have to allow for that.
    for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

// Cuts the expansion after the wanted decimals and rounds on the next digit. For 0.125 at 2
// decimals the kept digits are "012", the next is 5, so they become "013" and read "0.13".
std::string ReferenceFixed(float value, int decimals) {
    char text[512];
    // The sign is put back at the end. Sixty extra digits keep the library's own rounding far
    // below the digit that decides, and guarantee a point to search for even at zero decimals.
    auto end = std::to_chars(text, text + sizeof text, std::fabs(static_cast<double>(value)),
                             std::chars_format::fixed, decimals + 60)
                   .ptr;
    std::string all(text, end);
    const auto point = all.find('.');
    std::string whole = all.substr(0, point);
    std::string kept = whole + all.substr(point + 1, decimals);
    if (all[point + 1 + decimals] >= '5')
        kept = Increment(kept);
    // Split from the right, because a carry may have lengthened the whole part: "999" turns into
    // "1000" and must read "10.00".
    std::string intPart = kept.substr(0, kept.size() - decimals);
    std::string out = intPart + (decimals ? "." + kept.substr(kept.size() - decimals) : "");
    // The sign depends on the rounded digits, so -0.001 with kept digits "000" gives "0.00".
    if (std::signbit(value) && kept.find_first_not_of('0') != std::string::npos)
        out = "-" + out;
    return out;
}

// Rounds to seven digits, then picks the layout. 99999997952 keeps "9999999" with a 7 after it,
// carries to "10000000", drops one zero and raises the exponent from 10 to 11, giving "1E+11".
std::string ReferenceGeneral(float value) {
    // Negative zero compares equal to zero, so it returns here before a sign could be added.
    if (value == 0)
        return "0";
    char text[128];
    auto end = std::to_chars(text, text + sizeof text, std::fabs(static_cast<double>(value)),
                             std::chars_format::scientific, 60)
                   .ptr;
    std::string all(text, end);
    const auto e = all.find('e');
    int exponent = std::stoi(all.substr(e + 1));
    // Skips the point at index 1 so that the digits are contiguous and index 7 is the first one
    // dropped.
    std::string mantissa = all.substr(0, 1) + all.substr(2, e - 2);
    std::string kept = mantissa.substr(0, 7);
    if (mantissa[7] >= '5')
        kept = Increment(kept);
    if (kept.size() > 7) {
        kept.pop_back();
        ++exponent;
    }
    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();
    std::string out;
    // Tested after the carry, since rounding can move a value across the edge: 0.00001f is stored
    // slightly below 1E-05 and only reaches exponent -5 by rounding up.
    if (exponent > -5 && exponent < 7) {
        if (exponent >= 0) {
            // Restores zeros stripped above that belong to the whole part: 10 has become "1" with
            // exponent 1 and needs one back.
            while (static_cast<int>(kept.size()) < exponent + 1)
                kept += '0';
            out = kept.substr(0, exponent + 1);
            if (static_cast<int>(kept.size()) > exponent + 1)
                out += "." + kept.substr(exponent + 1);
        } else {
            out = "0." + std::string(-exponent - 1, '0') + kept;
        }
    } else {
        // The exponent has a sign and at least two digits, hence "E+07".
        out = kept.substr(0, 1) + (kept.size() > 1 ? "." + kept.substr(1) : "") + "E" +
              (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
              std::to_string(std::abs(exponent));
    }
    return (std::signbit(value) ? "-" : "") + out;
}

TEST_F(NumberFormatTest, AgreesWithAnExactReferenceEverywhere) {
    NumberFormat::SetDecimalSeparator('.');
    // A fixed seed makes a failure repeat on the next run with the same standard library.
    std::mt19937 random(20240506);
    std::uniform_real_distribution<float> mantissa(-10.0f, 10.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        float value = mantissa(random) * std::pow(10.0f, static_cast<float>(exponent(random)));
        if (i % 4 == 0) // exact binary ties at the second decimal and at the 7th digit
            value = static_cast<float>(static_cast<int>(value * 8)) / 8.0f;
        // ASSERT stops at the first mismatch; EXPECT could print up to 60000 failures.
        ASSERT_EQ(NumberFormat::Fixed(value, 2), ReferenceFixed(value, 2)) << value;
        ASSERT_EQ(NumberFormat::Fixed(value, 0), ReferenceFixed(value, 0)) << value;
        ASSERT_EQ(NumberFormat::General(value), ReferenceGeneral(value)) << value;
    }
}

// Labels are rebuilt only when the key of their value changes: two values must share a key
// exactly when they are shown alike.
TEST_F(NumberFormatTest, AFixedKeyIsSharedExactlyByValuesShownAlike) {
    NumberFormat::SetDecimalSeparator('.');
    // Holds pairs that merge, such as 9.999 and 10 at two decimals, and pairs that must not: 1e20f
    // + 1e13f is the next float after 1e20f and prints differently, so a key that saturates for
    // large values would fail.
    const float values[] = {
        0.0f,  -0.0f,         0.001f, -0.001f, 0.004999f, 0.005f,    0.00500001f, 0.125f,   -0.125f,
        1.0f,  -1.0f,         0.999f, 1.001f,  9.999f,    10.0f,     12.345f,     12.3456f, 1e15f,
        1e20f, 1e20f + 1e13f, -1e20f, NAN,     INFINITY,  -INFINITY, 2.5f,        3.5f,     -2.5f};
    for (const int decimals : {0, 2}) {
        for (const float a : values) {
            for (const float b : values) {
                // The texts define what counts as alike. NaN reads the same as itself, so its key
                // must equal itself even though the float does not.
                const bool alike =
                    NumberFormat::Fixed(a, decimals) == NumberFormat::Fixed(b, decimals);
                EXPECT_EQ(NumberFormat::FixedKey(a, decimals) ==
                              NumberFormat::FixedKey(b, decimals),
                          alike)
                    << a << " and " << b << " at " << decimals << " decimals";
            }
        }
    }
}

TEST_F(NumberFormatTest, IntegersNeverCarryASeparatorOrGrouping) {
    NumberFormat::SetDecimalSeparator(',');
    EXPECT_EQ(NumberFormat::Integer(0), "0");
    // The smallest 64-bit value has no positive counterpart, so negating it before writing the
    // digits would overflow.
    EXPECT_EQ(NumberFormat::Integer(1234567), "1234567");
    EXPECT_EQ(NumberFormat::Integer(std::numeric_limits<std::int64_t>::min()),
              "-9223372036854775808");
}

TEST_F(NumberFormatTest, CountersRoundHalvesToEven) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{2.5f, "2"},       {3.5f, "4"},   {2.4999998f, "2"},
                 {2.5000002f, "3"}, {-2.5f, "-2"}, {-3.5f, "-4"},
                 {0.5f, "0"},       {-0.4f, "0"},  {1e10f, "10000000000"}};
    // The temporary label lives until the end of the full expression, so its view is copied into a
    // string while it is still valid.
    for (const auto& c : cases)
        EXPECT_EQ(std::string(LabelText().AppendRounded(c.value).View()), c.text) << c.value;
}

// Counters below 2^22 take a shortcut: it must read as the exact reference does, at the halves,
// around the shortcut's edge and across the range.
TEST_F(NumberFormatTest, CountersReadAsTheExactReferenceEverywhere) {
    NumberFormat::SetDecimalSeparator(',');
    // 2^22 is 4194304. From there up to 2^23 floats are 0.5 apart, so halves still exist on both
    // sides of the edge, and 8388607.5 is the last one.
    std::vector<float> values = {4194303.5f,  4194304.0f, 4194304.5f, 4194305.0f, -4194303.5f,
                                 -4194304.5f, 8388607.5f, -0.0f,      -0.5f,      1.5f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> span(-5e6f, 5e6f);
    for (int i = 0; i < 20000; ++i) {
        const float v = span(random);
        values.push_back(i % 2 ? v : std::floor(v) + 0.5f); // every other one an exact half
    }
    // RoundHalfEven leaves a whole number, so the reference has nothing left to round and only
    // spells it out: 4194304.5 becomes 4194304.
    for (const float v : values)
        ASSERT_EQ(std::string(LabelText().AppendRounded(v).View()),
                  ReferenceFixed(NumberFormat::RoundHalfEven(v), 0))
            << v;
}

TEST_F(NumberFormatTest, LocaleLookupFallsBackToADot) {
    EXPECT_EQ(NumberFormat::SeparatorForLocale(""), '.');
    EXPECT_EQ(NumberFormat::SeparatorForLocale("C"), '.');
    EXPECT_EQ(NumberFormat::SeparatorForLocale("POSIX"), '.');
    EXPECT_EQ(NumberFormat::SeparatorForLocale("no_SUCH.locale"), '.');
    // A comma locale gives a comma where it is installed, and the fallback where it is not.
    bool installed = true;
    // Constructing a named locale throws when the system lacks it, so the expected separator
    // follows the machine the test runs on.
    try {
        std::locale probe("de_DE.UTF-8");
    } catch (...) {
        installed = false;
    }
    EXPECT_EQ(NumberFormat::SeparatorForLocale("de_DE.UTF-8"), installed ? ',' : '.');

    NumberFormat::SetDecimalSeparator('x'); // not a separator: ignored
    // Stands between two rejected characters: the first must not block a later valid choice, and
    // the second must not replace it.
    NumberFormat::SetDecimalSeparator(',');
    NumberFormat::SetDecimalSeparator('?');
    EXPECT_EQ(NumberFormat::DecimalSeparator(), ',');
}

TEST_F(NumberFormatTest, LabelTextCutsOffInsteadOfOverflowing) {
    LabelText text;
    // Offers 50 x 3 letters plus 90 digits, 240 characters in all, to a label that must stop
    // exactly at its capacity.
    for (int i = 0; i < 50; ++i)
        text.Append("abc").AppendInteger(i);
    EXPECT_EQ(text.Size(), LabelText::kCapacity);
    // A full label is usable again after Clear, which returns the label so that calls can be
    // chained.
    EXPECT_EQ(text.Clear().Append("+").AppendInteger(5).View(), "+5");
}

TEST(RemapTest, MapsLinearlyWithoutClamping) {
    EXPECT_FLOAT_EQ(ExtensionMethods::Remap(5, 0, 10, 0, 100), 50);
    EXPECT_FLOAT_EQ(ExtensionMethods::Remap(15, 0, 10, 0, 100), 150);
    EXPECT_FLOAT_EQ(ExtensionMethods::Remap(-5, 0, 10, 0, 100), -50);
    // Halfway through the input lands halfway through the output: 10 + 0.5 x (0 - 10) = 5.
    EXPECT_FLOAT_EQ(ExtensionMethods::Remap(1, 0, 2, 10, 0), 5); // a reversed output range
    EXPECT_FLOAT_EQ(ExtensionMethods::Remap(1480, 0, 2160, 0, 2960), 1480.0f / 2160 * 2960);
    // An empty input range divides by zero: a value outside it gives infinity and one exactly on
    // it gives 0 / 0, NaN, so callers must expect non-finite results.
    EXPECT_TRUE(std::isinf(ExtensionMethods::Remap(1, 2, 2, 0, 1)));
    EXPECT_TRUE(std::isnan(ExtensionMethods::Remap(2, 2, 2, 0, 1)));
}

} // namespace
} // namespace dl
