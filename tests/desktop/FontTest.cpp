/*
 * Checks the bitmap font at three levels: the glyph table, the width of a line of text, and the
 * rectangles that Layout produces for it. Glyph gives kRows bytes or null, while TextWidth and
 * Layout both take a scale in pixels per dot. The layout test bounds its rectangles by TextWidth,
 * so the two must agree on how far a character advances.
 */
#include "app/desktop/Font.h"

#include <gtest/gtest.h>

#include <string>

#include "app/desktop/Hud.h"

namespace dl::desktop::font {
namespace {

TEST(Font, HasAGlyphForEveryDigitLetterAndTheSymbolsTheScreensUse) {
    std::string all = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    all += " .,:/+-()!?%<>=[]'\"#$*_|^";
    // Taking the help line from the HUD itself makes a character newly used there fail here,
    // instead of showing on screen as a question mark.
    all += KeysLine();
    for (char c : all)
        EXPECT_NE(Glyph(c), nullptr) << "missing glyph '" << c << "'";
    EXPECT_EQ(Glyph('~'), nullptr);
    EXPECT_EQ(Glyph('\n'), nullptr);
    // 0xC3 is negative where char is signed, so a lookup that indexed by the raw char would reach
    // before its table.
    EXPECT_EQ(Glyph(static_cast<char>(0xC3)), nullptr);
}

TEST(Font, GlyphsAreDistinctSoNoTwoCharactersReadAlike) {
    const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const std::uint8_t* a = Glyph(all[i]);
            const std::uint8_t* b = Glyph(all[j]);
            ASSERT_TRUE(a && b);
            EXPECT_FALSE(std::equal(a, a + kRows, b))
                << "'" << all[i] << "' and '" << all[j] << "' share a glyph";
        }
}

TEST(Font, WidthCountsTheAdvanceWithoutTheLastGap) {
    EXPECT_FLOAT_EQ(TextWidth("", 3), 0);
    // A glyph is 5 dots wide with a gap of 1: two characters at scale 3 take (2 * 6 - 1) * 3 = 33.
    EXPECT_FLOAT_EQ(TextWidth("A", 3), 15);
    EXPECT_FLOAT_EQ(TextWidth("AB", 3), 33);
    EXPECT_FLOAT_EQ(TextWidth("8.00 m/s", 1), 8 * 6 - 1);
}

TEST(Font, LayoutLightsThePixelsOfEachGlyphInsideItsCell) {
    std::vector<Rect> out;
    Layout("-", 10, 20, 2, out);
    // The minus is one row of five: one merged rectangle in the middle row.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x, 10);
    // y grows upward: three rows of 2 pixels lie below the middle one, hence 26.
    EXPECT_FLOAT_EQ(out[0].y, 20 + 3 * 2);
    EXPECT_FLOAT_EQ(out[0].width, 10);
    EXPECT_FLOAT_EQ(out[0].height, 2);

    out.clear();
    Layout("I8", 0, 0, 3, out);
    for (const Rect& r : out) {
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.width, TextWidth("I8", 3));
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.y + r.height, kRows * 3);
    }
    // The top row of the I is lit: something reaches the cell's top.
    EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                            [](const Rect& r) { return r.y + r.height == kRows * 3; }));
}

TEST(Font, ACharacterTheFontLacksIsDrawnAsAQuestionMark) {
    std::vector<Rect> unknown, question;
    Layout("~", 0, 0, 1, unknown);
    Layout("?", 0, 0, 1, question);
    ASSERT_EQ(unknown.size(), question.size());
    for (std::size_t i = 0; i < unknown.size(); ++i)
        EXPECT_EQ(unknown[i], question[i]);
    std::vector<Rect> space;
    Layout(" ", 0, 0, 1, space);
    EXPECT_TRUE(space.empty());
}

} // namespace
} // namespace dl::desktop::font
