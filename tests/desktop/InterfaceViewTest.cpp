/*
 * Checks the drawn interface by building small scenes in code and reading back the element list
 * and mesh that the view makes of them. The fixture holds a runtime, a font atlas and a view over
 * that atlas. Each test changes the scene, calls Build, then inspects the result, so a change to
 * the scene must be followed by another Build before it can be seen. The remaining tests need no
 * scene: they feed bytes to the UTF-8 decoder and glyph requests to an atlas of their own,
 * checking its caching, restarts, shadows and failure to open.
 */
#include "app/desktop/InterfaceView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "app/desktop/FontFinder.h"
#include "app/desktop/GlyphAtlas.h"
#include "app/desktop/MenuNavigation.h"
#include "app/desktop/Utf8.h"
#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/EventSystem.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"

namespace dl::desktop {
namespace {

// The half pixel of slack absorbs rounding: text 200.4 wide at the left edge of a 200 wide box
// still counts as inside, 200.6 does not.
bool Inside(const Rect& in, const Rect& out, float slack = 0.5f) {
    return in.x >= out.x - slack && in.y >= out.y - slack &&
           in.x + in.width <= out.x + out.width + slack &&
           in.y + in.height <= out.y + out.height + slack;
}

// A phone-portrait canvas built by hand: a panel with a title, a button with a label too long
// for it, a toggle, a slider, a faded-out branch and a second canvas sorted on top.
class InterfaceViewTest : public ::testing::Test {
protected:
    InterfaceViewTest() {
        std::string error;
        // A fatal assertion cannot be used in a constructor, so the outcome is kept in fontOk and
        // each test asserts it before building.
        fontOk = atlas.Open(FindInterfaceFont(), error);
        rt.Display().screenWidth = 720;
        rt.Display().screenHeight = 1280;
        canvas = &rt.CreateObject("Canvas");
        // Two thirds of a pixel per canvas unit: the 300 x 120 button below becomes 200 x 80
        // pixels, and its label's 60 units ask for 40 pixels.
        canvas->AddComponent<Canvas>().scaleFactor = 720.0f / 1080.0f;
        canvas->AddComponent<ScreenRect>();
        events = &canvas->AddComponent<EventSystem>();
        title = &Label(*canvas, "Title", "DRIFTLANE", {0.5f, 0.9f}, {800, 160}, 90);
        button = &Rect(*canvas, "Resume", {0.5f, 0.5f}, {300, 120});
        button->AddComponent<Button>();
        Label(*button, "Text", "RESUME FOR 20 PREMIUM", {0.5f, 0.5f}, {300, 120}, 60);
        toggle = &Rect(*canvas, "Music", {0.5f, 0.35f}, {500, 110});
        toggle->AddComponent<Toggle>().SetIsOn(true);
        slider = &Rect(*canvas, "Hull", {0.5f, 0.25f}, {600, 50});
        slider->AddComponent<Slider>().SetValue(0.5f);
        faded = &Rect(*canvas, "Faded", {0.5f, 0.15f}, {400, 100});
        faded->AddComponent<CanvasGroup>().SetAlpha(0);
        // The label has no fade of its own; it can only vanish through the alpha of the group on
        // its parent.
        Label(*faded, "Gone", "HIDDEN", {0.5f, 0.5f}, {400, 100}, 40);
    }

    SceneObject& Rect(SceneObject& parent, const char* name, Vec2 anchor, Vec2 size) {
        SceneObject& o = rt.CreateObject(name, &parent);
        auto& r = o.AddComponent<ScreenRect>();
        // With both anchors on one point the parent's size adds nothing, so sizeDelta is the full
        // size in canvas units.
        r.anchorMin = r.anchorMax = anchor;
        r.sizeDelta = size;
        return o;
    }
    SceneObject& Label(SceneObject& parent, const char* name, const char* text, Vec2 anchor,
                       Vec2 size, float fontSize) {
        SceneObject& o = Rect(parent, name, anchor, size);
        auto& label = o.AddComponent<TextLabel>();
        label.SetText(text);
        label.fontSize = fontSize;
        return o;
    }
    // Finds an object's element of one kind, or null. The pointer leads into the view's own list,
    // so look it up again after every Build.
    const UiElement* Of(const SceneObject* o, UiElement::Kind kind) const {
        for (const UiElement& e : view.Elements())
            if (e.object == o && e.kind == kind)
                return &e;
        return nullptr;
    }

    Runtime rt;
    GlyphAtlas atlas;
    bool fontOk = false;
    // Declared after the atlas because it is constructed from it; members are initialized in
    // declaration order.
    InterfaceView view{atlas};
    SceneObject *canvas, *title, *button, *toggle, *slider, *faded;
    EventSystem* events;
};

TEST_F(InterfaceViewTest, LabelsFollowTheCanvasScaleAndShrinkToStayInsideTheirButton) {
    ASSERT_TRUE(fontOk) << "no interface font (fonts-dejavu-core)";
    view.Build(rt);
    const UiElement* t = view.FindText("DRIFTLANE");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixels, 60); // 90 canvas units at 720 / 1080 pixels per unit
    EXPECT_TRUE(Inside(t->textRect, t->rect));
    // Part of the label is enough here, since the button's full text goes on after the 20.
    const UiElement* label = view.FindText("RESUME FOR 20");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->control, button);
    EXPECT_LT(label->pixels, 40); // too long for 200 px at its own size
    // Shrinking has a floor: the size must land between kMinTextPixels and 39.
    EXPECT_GE(label->pixels, InterfaceView::kMinTextPixels);
    EXPECT_TRUE(Inside(label->textRect, label->controlRect));
    // At least 120 of the button's 200 pixels must be used, so a label shrunk far more than needed
    // fails too.
    EXPECT_GT(label->textRect.width, label->controlRect.width * 0.6f); // shrunk, not squashed
}

TEST_F(InterfaceViewTest, FadedInactiveAndDisabledBranchesDrawNothing) {
    ASSERT_TRUE(fontOk);
    view.Build(rt);
    EXPECT_EQ(view.FindText("HIDDEN"), nullptr);
    // The baseline with the title still drawn; the later count must fall below it, which shows
    // that the title left the mesh and not just the element list.
    const std::size_t all = view.Mesh().Vertices().size();
    title->SetActive(false);
    view.Build(rt);
    EXPECT_EQ(view.FindText("DRIFTLANE"), nullptr);
    EXPECT_LT(view.Mesh().Vertices().size(), all);
    // The canvas object stays active here. Disabling the component alone must empty both the list
    // and the mesh.
    canvas->GetComponent<Canvas>()->SetEnabled(false);
    view.Build(rt);
    EXPECT_TRUE(view.Elements().empty());
    EXPECT_TRUE(view.Mesh().Empty());
}

TEST_F(InterfaceViewTest, ControlsShowTheirStateAndTheSelection) {
    ASSERT_TRUE(fontOk);
    view.Build(rt);
    const UiElement* b = Of(button, UiElement::Kind::Button);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->interactable);
    EXPECT_FALSE(b->selected);
    const std::size_t plain = view.Mesh().Vertices().size();
    events->SetSelected(button);
    // Selection and usability are independent: a button that is switched off can still be the
    // selected one.
    button->GetComponent<Button>()->interactable = false;
    view.Build(rt);
    b = Of(button, UiElement::Kind::Button);
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(b->interactable);
    EXPECT_GT(view.Mesh().Vertices().size(), plain); // the highlight ring
    ASSERT_NE(Of(toggle, UiElement::Kind::Toggle), nullptr);
    ASSERT_NE(Of(slider, UiElement::Kind::Slider), nullptr);
}

TEST_F(InterfaceViewTest, TheHigherSortingOrderDrawsLaterWhateverTheSceneOrder) {
    ASSERT_TRUE(fontOk);
    SceneObject& top = rt.CreateObject("Dialog");
    top.AddComponent<Canvas>().sortingOrder = -1; // created last, sorted first
    top.AddComponent<ScreenRect>();
    Label(top, "Ask", "SURE?", {0.5f, 0.5f}, {300, 100}, 40);
    view.Build(rt);
    const auto& e = view.Elements();
    // Compares whole texts and gives the drawing position, or -1 when absent. Only the dialog's
    // text needs its own presence check, because a missing title would give -1 and fail the
    // comparison after it.
    const auto at = [&](std::string_view text) {
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].text == text)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at("SURE?"), 0);
    EXPECT_LT(at("SURE?"), at("DRIFTLANE"));
}

TEST_F(InterfaceViewTest, KeysMoveTheSelectionToTheNearestControlThatWay) {
    ASSERT_TRUE(fontOk);
    view.Build(rt);
    // Nothing selected: the topmost control.
    EXPECT_EQ(NextSelection(view.Elements(), nullptr, Navigation::Down), button);
    // The controls stand at 0.5, 0.35 and 0.25 of the canvas height, so going down visits button,
    // toggle, slider.
    EXPECT_EQ(NextSelection(view.Elements(), button, Navigation::Down), toggle);
    EXPECT_EQ(NextSelection(view.Elements(), toggle, Navigation::Down), slider);
    // At the end the current control comes back, neither null nor a wrap to the top.
    EXPECT_EQ(NextSelection(view.Elements(), slider, Navigation::Down), slider); // the end
    EXPECT_EQ(NextSelection(view.Elements(), slider, Navigation::Up), toggle);
    // A control the player cannot use is passed over.
    toggle->GetComponent<Toggle>()->interactable = false;
    // The navigation reads the element list, so the toggle's new flag counts only once the list is
    // built again.
    view.Build(rt);
    EXPECT_EQ(NextSelection(view.Elements(), button, Navigation::Down), slider);
}

TEST(Utf8, DecodesEveryLengthAndReplacesBadBytesWithoutSwallowingTheNext) {
    struct Case {
        std::string text;
        std::u32string expected;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: without the
    // split, the 1 after \xAC would become part of the escape.
    const Case cases[] = {
        {"Zo\xC3\xAB", U"Zo\u00EB"},
        {"\xE2\x82\xAC"
         "1",
         U"\u20AC"
         "1"},
        {"\xF0\x9F\x9A\x80", U"\U0001F680"},
        {"\xC3", U"\uFFFD"}, // cut off at the end
        {"\xE2\x82"
         "A",
         U"\uFFFD"
         "A"}, // cut off before a plain letter
        {"\x80"
         "b",
         U"\uFFFD"
         "b"},                           // a stray continuation byte
        {"\xC0\xAF", U"\uFFFD"},         // an overlong slash
        {"\xED\xA0\x80", U"\uFFFD"},     // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD"}, // above U+10FFFF
    };
    for (const Case& c : cases) {
        // NextCodePoint moves i past what it read, and the loop has no step of its own. One bad
        // sequence gives one replacement: E2 82 before A becomes U+FFFD, and the A is then decoded
        // normally.
        std::u32string got;
        for (std::size_t i = 0; i < c.text.size();)
            got += NextCodePoint(c.text, i);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(GlyphAtlasTest, RendersEachGlyphOnceAndStartsOverWhenFull) {
    GlyphAtlas atlas;
    std::string error;
    ASSERT_TRUE(atlas.Open(FindInterfaceFont(), error)) << error;
    const auto generation = atlas.Generation();
    const GlyphAtlas::Glyph g = atlas.Get(U'g', 40);
    EXPECT_GT(g.width, 0);
    EXPECT_GT(g.height, 0);
    EXPECT_LT(g.top, g.height); // the descender reaches below the baseline
    // The generation rises when a new glyph is drawn in. Asking for the same glyph and size again
    // must leave it alone, which shows that the stored one was reused.
    EXPECT_GT(atlas.Generation(), generation);
    const auto after = atlas.Generation();
    (void)atlas.Get(U'g', 40);
    EXPECT_EQ(atlas.Generation(), after);
    // Wider at twice the size; a size out of range is clamped, not refused.
    EXPECT_NEAR(atlas.Measure("Driftlane", 80).width, 2 * atlas.Measure("Driftlane", 40).width, 4);
    EXPECT_EQ(atlas.Measure("W", 100000).width, atlas.Measure("W", GlyphAtlas::kMaxPixels).width);
    // Big glyphs of many letters fill the atlas: it starts over and goes on drawing.
    for (int pixels = 200; pixels <= GlyphAtlas::kMaxPixels && atlas.Resets() == 0; ++pixels)
        for (char32_t c = U'A'; c <= U'z'; ++c)
            (void)atlas.Get(c, pixels);
    // The reset count is looked at only between sizes, so the letters of the last size are still
    // drawn after a restart, and more than one restart is allowed.
    EXPECT_GE(atlas.Resets(), 1);
    EXPECT_GT(atlas.Get(U'Q', 30).width, 0);
}

TEST(GlyphAtlasTest, AShadowedGlyphHasItsShadowDrawnIn) {
    GlyphAtlas atlas;
    std::string error;
    ASSERT_TRUE(atlas.Open(FindInterfaceFont(), error)) << error;
    const GlyphAtlas::Glyph plain = atlas.Get(U'I', 40);
    const GlyphAtlas::Glyph shadowed = atlas.Get(U'I', 40, {3, 0.5f});
    // The shadow reaches 3 pixels right and down; the pen and the advance stay.
    EXPECT_EQ(shadowed.width, plain.width + 3);
    EXPECT_EQ(shadowed.height, plain.height + 3);
    EXPECT_EQ(shadowed.left, plain.left);
    EXPECT_EQ(shadowed.top, plain.top);
    EXPECT_EQ(shadowed.advance, plain.advance);
    EXPECT_NE(shadowed.u0, plain.u0); // a glyph of its own
    // Reads a texel by its column and row within a glyph. Rounding matters: a product such as
    // 11.9999 would be cut to 11 and read the neighbouring column.
    const auto texel = [&](const GlyphAtlas::Glyph& g, int col, int row) {
        const int x = static_cast<int>(std::lround(g.u0 * GlyphAtlas::kSize)) + col;
        const int y = static_cast<int>(std::lround(g.v0 * GlyphAtlas::kSize)) + row;
        const auto* p = &atlas.Pixels()[(static_cast<std::size_t>(y) * GlyphAtlas::kSize + x) *
                                        GlyphAtlas::kTexelBytes];
        return std::pair<int, int>{p[0], p[1]};
    };
    // The stem of the I, in the middle of the glyph: the colour itself, fully covered, in both.
    const int midCol = plain.width / 2, midRow = plain.height / 2;
    EXPECT_EQ(texel(plain, midCol, midRow), (std::pair<int, int>{255, 255}));
    EXPECT_EQ(texel(shadowed, midCol, midRow), (std::pair<int, int>{255, 255}));
    // Below the stem's foot only the shadow: black at half cover.
    const auto [l, a] = texel(shadowed, midCol, plain.height + 1);
    // Row plain.height + 1 is the second of the three rows that the shadow adds, so no part of the
    // letter reaches it. Half of 255 is 127.5, hence 128 give or take 2.
    EXPECT_EQ(l, 0);
    EXPECT_NEAR(a, 128, 2);
    // Without an offset or an alpha it is the plain glyph.
    EXPECT_EQ(atlas.Get(U'I', 40, {0, 0.5f}).u0, plain.u0);
    EXPECT_EQ(atlas.Get(U'I', 40, {3, 0}).u0, plain.u0);
}

TEST(GlyphAtlasTest, AMissingFontIsAnErrorNotACrash) {
    GlyphAtlas atlas;
    std::string error;
    EXPECT_FALSE(atlas.Open("/nonexistent/font.ttf", error));
    EXPECT_FALSE(error.empty());
    // An atlas that failed to open can still be asked to measure and answers with zero width.
    EXPECT_EQ(atlas.Measure("text", 20).width, 0);
}

} // namespace
} // namespace dl::desktop
