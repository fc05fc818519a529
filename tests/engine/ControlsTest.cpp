// Interface controls as a player meets them: what can be pressed, what notifies, where
// rectangles land on the screen, how the scroll-snap pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/EventSystem.h"
#include "platform/HeadlessDriver.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "platform/ToggleGroup.h"

namespace dl {
namespace {

// Gives each test its own runtime, a 1080 x 2160 display and a driver that steps 1/8 s at a time.
// Tests build their tree from MakeCanvas and hang rectangles below it with MakeRect; the expected
// pixel values further down all rest on this display size.
class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() {
        rt.Display().screenWidth = 1080;
        rt.Display().screenHeight = 2160;
    }
    // A screen-space canvas root with its full-screen rectangle.
    SceneObject& MakeCanvas(float scale = 1, int order = 0, std::string name = "Canvas") {
        SceneObject& root = rt.CreateObject(std::move(name));
        auto& canvas = root.AddComponent<Canvas>();
        // Pixels per canvas unit: at 2 the display measures 540 x 1080 units, and rectangles below
        // are given in those units.
        canvas.scaleFactor = scale;
        canvas.sortingOrder = order;
        root.AddComponent<ScreenRect>();
        return root;
    }
    // Anchors are fractions of the parent's rectangle. Where both anchors meet, size is the plain
    // size; where they lie apart, it is added to the stretch between them, so a negative size
    // insets the rectangle.
    ScreenRect& MakeRect(SceneObject& parent, std::string name, Vec2 anchorMin, Vec2 anchorMax,
                         Vec2 pivot, Vec2 position, Vec2 size) {
        auto& rect = rt.CreateObject(std::move(name), &parent).AddComponent<ScreenRect>();
        rect.anchorMin = anchorMin;
        rect.anchorMax = anchorMax;
        rect.pivot = pivot;
        rect.anchoredPosition = position;
        rect.sizeDelta = size;
        return rect;
    }

    // Declared ahead of the driver, which is built on it; members go in reverse order, so the
    // runtime also outlives the driver.
    Runtime rt;
    HeadlessDriver driver{rt, 0.125f};
    LogCapture log;
};

// --- buttons -------------------------------------------------------------------------------

TEST_F(ControlsTest, ButtonFiresOnlyWhenThePlayerCouldPressIt) {
    // Each setUp changes one level of the chain canvas, panel, button. The canvas is not passed
    // in; it is reached as the panel's parent.
    struct Case {
        const char* what;
        std::function<void(SceneObject& panel, SceneObject& buttonObject, Button&)> setUp;
        bool fires;
    };
    const Case cases[] = {
        {"plain", [](SceneObject&, SceneObject&, Button&) {}, true},
        {"not interactable", [](SceneObject&, SceneObject&, Button& b) { b.interactable = false; },
         false},
        {"object inactive", [](SceneObject&, SceneObject& o, Button&) { o.SetActive(false); },
         false},
        {"parent inactive", [](SceneObject& p, SceneObject&, Button&) { p.SetActive(false); },
         false},
        {"component disabled", [](SceneObject&, SceneObject&, Button& b) { b.SetEnabled(false); },
         false},
        {"group above not interactable",
         [](SceneObject& p, SceneObject&, Button&) {
             p.AddComponent<CanvasGroup>().interactable = false;
         },
         false},
        {"disabled group above has no say",
         [](SceneObject& p, SceneObject&, Button&) {
             auto& g = p.AddComponent<CanvasGroup>();
             g.interactable = false;
             // A disabled group is passed over, so the false set on the line before has no effect.
             g.SetEnabled(false);
         },
         true},
        {"inner group ignores the locked outer one",
         [](SceneObject& p, SceneObject& o, Button&) {
             p.AddComponent<CanvasGroup>().interactable = false;
             // The search for a locking group goes upward from the button and ends at this group,
             // so the panel's lock is not reached.
             o.AddComponent<CanvasGroup>().ignoreParentGroups = true;
         },
         true},
        {"inner group allows, outer locks",
         [](SceneObject& p, SceneObject& o, Button&) {
             p.AddComponent<CanvasGroup>().interactable = false;
             // A second group without ignoreParentGroups does not end the search: the panel's lock
             // still counts.
             o.AddComponent<CanvasGroup>();
         },
         false},
        {"canvas disabled",
         [](SceneObject& p, SceneObject&, Button&) {
             p.Parent()->GetComponent<Canvas>()->SetEnabled(false);
         },
         false},
    };
    for (const Case& c : cases) {
        SceneObject& canvas = MakeCanvas(1, 0, c.what);
        SceneObject& panel = rt.CreateObject("Panel", &canvas);
        SceneObject& object = rt.CreateObject("Button", &panel);
        auto& button = object.AddComponent<Button>();
        int clicks = 0;
        button.onClick.AddListener([&] { ++clicks; });
        c.setUp(panel, object, button);
        // Three views of one answer must agree: what Press returns, whether the listener ran, and
        // what IsInteractable says.
        EXPECT_EQ(button.Press(), c.fires) << c.what;
        EXPECT_EQ(clicks, c.fires ? 1 : 0) << c.what;
        EXPECT_EQ(button.IsInteractable(), c.fires) << c.what;
        // The listener refers to this round's click counter, so the whole tree goes before the
        // counter does.
        rt.DestroyImmediate(canvas);
    }
}

TEST_F(ControlsTest, ListenerMayRemoveItselfOrAddAnotherWhileTheClickIsDelivered) {
    auto& button = rt.CreateObject("Button").AddComponent<Button>();
    std::vector<std::string> calls;
    // Declared before the listener so that the lambda can hold a reference to it; AddListener has
    // filled in the id by the time of the first press.
    UiEvent<>::Id once = 0;
    once = button.onClick.AddListener([&] {
        calls.push_back("once");
        button.onClick.RemoveListener(once);
        button.onClick.AddListener([&] { calls.push_back("added"); });
    });
    button.onClick.AddListener([&] { calls.push_back("always"); });
    button.Press();
    button.Press();
    // The first press gives once and always: the listener added during delivery is not called in
    // that same delivery. The second gives always and added, since the first listener has removed
    // itself.
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "always", "always", "added"}));
}

// --- toggles and sliders -------------------------------------------------------------------

TEST_F(ControlsTest, ToggleNotifiesOnlyOnChange) {
    auto& toggle = rt.CreateObject("Music").AddComponent<Toggle>();
    std::vector<bool> heard;
    toggle.onValueChanged.AddListener([&](bool on) { heard.push_back(on); });
    toggle.SetIsOn(false); // already off
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);
    // Turns the toggle off silently, so the Press below flips it on again and is heard as a second
    // true with no false between them.
    toggle.SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle.IsOn());
    EXPECT_TRUE(toggle.Press());
    toggle.interactable = false;
    EXPECT_FALSE(toggle.Press()); // the player cannot; code still can
    toggle.SetIsOn(false);
    // The first true is from SetIsOn(true), the second from Press, and the false from the last
    // SetIsOn. The repeated values, the silent change and the refused press leave no entry.
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
}

TEST_F(ControlsTest, ToggleGroupKeepsOneOn) {
    SceneObject& row = rt.CreateObject("Pages");
    auto& group = row.AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::string heard;
    for (int i = 0; i < 3; ++i) {
        auto& t = rt.CreateObject("Page" + std::to_string(i), &row).AddComponent<Toggle>();
        t.SetGroup(&group);
        // The index is captured by value because it changes with each round of the loop; the log
        // is shared by reference so that the order across toggles shows.
        t.onValueChanged.AddListener(
            [&heard, i](bool on) { heard += std::to_string(i) + (on ? "+" : "-"); });
        toggles.push_back(&t);
    }
    toggles[0]->SetIsOn(true);
    toggles[2]->SetIsOn(true);
    // Switching page 2 on first switches page 0 off, and both are notified: a listener hears the
    // old page leave before the new one arrives.
    EXPECT_EQ(heard, "0+0-2+");
    EXPECT_EQ(group.ActiveToggle(), toggles[2]);
    EXPECT_FALSE(toggles[2]->Press()); // no switch-off: the only one on stays on
    EXPECT_TRUE(toggles[2]->IsOn());
    group.allowSwitchOff = true;
    // With allowSwitchOff the same press that was refused above is taken, and the group may be
    // left with no toggle on.
    EXPECT_TRUE(toggles[2]->Press());
    EXPECT_EQ(group.ActiveToggle(), nullptr);
}

TEST_F(ControlsTest, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    auto& slider = rt.CreateObject("Quality").AddComponent<Slider>();
    std::vector<float> heard;
    slider.onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    // The value 0 is still in range here, so raising the maximum notifies nobody.
    slider.SetMaxValue(3);
    slider.SetMinValue(1); // pulls the value 0 up to 1: a change
    slider.SetWholeNumbers(true);
    // Halves go to the even neighbour, so 2.5 becomes 2. 3.5 would become 4 but is held at the
    // maximum of 3.
    const struct {
        float in, value;
    } cases[] = {{2.5f, 2}, {3.5f, 3}, {-7, 1}, {1.4f, 1}, {2.6f, 3}, {99, 3}};
    for (const auto& c : cases) {
        slider.SetValue(c.in);
        EXPECT_FLOAT_EQ(slider.Value(), c.value) << c.in;
    }
    // The leading 1 comes from SetMinValue. After it 2.5, 3.5, -7 and 2.6 change the value; 1.4
    // lands on the 1 already there and 99 on the 3 already there, so neither is heard.
    EXPECT_EQ(heard, (std::vector<float>{1, 2, 3, 1, 3}));

    // The frame-rate slider: negated indices, its minimum set from the display's rates.
    auto& fps = rt.CreateObject("FPS").AddComponent<Slider>();
    fps.SetWholeNumbers(true);
    fps.SetMaxValue(0);
    fps.SetMinValue(-3);
    fps.SetValue(-2.5f);
    EXPECT_FLOAT_EQ(fps.Value(), -2); // halves to the even neighbour
    fps.SetMinValue(-1);              // fewer rates: the value is pulled into range
    EXPECT_FLOAT_EQ(fps.Value(), -1);
    fps.interactable = false;
    // Move is refused like Press on a locked toggle: it returns false and the value stays where it
    // was.
    EXPECT_FALSE(fps.Move(0));
    EXPECT_FLOAT_EQ(fps.Value(), -1);
}

// --- text ----------------------------------------------------------------------------------

TEST_F(ControlsTest, TextLabelReusesItsBufferOnceGrown) {
    auto& label = rt.CreateObject("Score").AddComponent<TextLabel>();
    // Grows the buffer past what the loop writes. From here on a new allocation would show as a
    // changed data pointer or capacity.
    label.SetText("a text longer than any number the counters will show here");
    const char* buffer = label.Text().data();
    const std::size_t capacity = label.Capacity();
    // Zero, a negative and both ends of the 64-bit range. The lowest value is written as a
    // subtraction because its digits without the sign do not fit the type.
    for (std::int64_t v : {0LL, -42LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
        label.SetInteger(v, "+");
        EXPECT_EQ(label.Text(), "+" + std::to_string(v));
        label.SetFixed(static_cast<double>(v % 1000) + 0.125, 2, "", " m/s");
        label.SetText("VSync / 2 (30 FPS)");
        EXPECT_EQ(label.Text().data(), buffer);
        EXPECT_EQ(label.Capacity(), capacity);
    }
    label.SetFixed(8, 2, "", " m/s");
    EXPECT_EQ(label.Text(), "8.00 m/s");
    label.SetFixed(2.675, 1);
    EXPECT_EQ(label.Text(), "2.7");
    // The source lies inside the buffer being written, so the label must cope with the overlap; it
    // shortens the text in place and keeps the same buffer.
    label.SetText(std::string_view(label.Text()).substr(0, 1)); // a view into itself
    EXPECT_EQ(label.Text(), "2");
    EXPECT_EQ(label.Text().data(), buffer);
}

// --- rectangles ----------------------------------------------------------------------------

TEST_F(ControlsTest, ScreenRectCornersFollowAnchorsPivotAndScale) {
    // 1080 x 2160 pixels at scale 2: the canvas is 540 x 1080 units.
    SceneObject& canvas = MakeCanvas(2);
    // The pivot, here the top left corner, sits at the canvas centre plus the position: (270 + 10,
    // 540 - 20) = (280, 520). The rectangle runs 100 right and 50 down from there, x 280 to 380
    // and y 470 to 520, and doubled gives the pixels in the table.
    ScreenRect& fixed =
        MakeRect(canvas, "Fixed", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {10, -20}, {100, 50});
    // 540 - 40 by 1080 - 100 makes 500 x 980 units, centred on (270, 530): x 20 to 520, y 40 to
    // 1020, again doubled for pixels.
    ScreenRect& stretched =
        MakeRect(canvas, "Stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -10}, {-40, -100});
    // Anchored to the lower right corner of Stretched, not of the canvas. That corner is (520, 40)
    // in units, so x runs 470 to 520 and y 40 to 90.
    ScreenRect& corner =
        MakeRect(stretched.Owner(), "Corner", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {50, 50});
    const struct {
        ScreenRect* rect;
        Vec3 ll, ur;
    } cases[] = {
        {&fixed, {560, 940, 0}, {760, 1040, 0}},
        {&stretched, {40, 80, 0}, {1040, 2040, 0}},
        {&corner, {940, 80, 0}, {1040, 180, 0}},
        {canvas.GetComponent<ScreenRect>(), {0, 0, 0}, {1080, 2160, 0}},
    };
    for (const auto& c : cases) {
        Vec3 corners[4];
        // The corners come clockwise from the lower left: lower left, upper left, upper right,
        // lower right.
        c.rect->GetWorldCorners(corners);
        const std::string& name = c.rect->Owner().Name();
        EXPECT_EQ(corners[0], c.ll) << name;
        EXPECT_EQ(corners[1], (Vec3{c.ll.x, c.ur.y, 0})) << name;
        EXPECT_EQ(corners[2], c.ur) << name;
        EXPECT_EQ(corners[3], (Vec3{c.ur.x, c.ll.y, 0})) << name;
    }
    // Contains takes screen pixels, not canvas units. The lower left corner itself is inside; one
    // pixel left of it, or one above the top edge at 180, is outside.
    EXPECT_TRUE(corner.Contains({940, 80}));
    EXPECT_TRUE(corner.Contains({1000, 120}));
    EXPECT_FALSE(corner.Contains({939, 120}));
    EXPECT_FALSE(corner.Contains({1000, 181}));
}

TEST_F(ControlsTest, OffsetsInsetAStretchedRectFromTheCanvasEdges) {
    SceneObject& canvas = MakeCanvas();
    // The pivot is off centre on purpose of the check: offsets are measured from the anchors, so
    // the result must not depend on 0.3.
    ScreenRect& center = MakeRect(canvas, "UICenter", {0, 0}, {1, 1}, {0.5f, 0.3f}, {}, {});
    center.SetOffsetMax({0, -120}); // below the notch
    center.SetOffsetMin({0, 40});   // above the home bar
    // The bottom is at 40 and the height loses 120 + 40. Setting the lower offset second must
    // leave the upper one as it was, which the next check confirms.
    EXPECT_EQ(center.CanvasRect(), (Rect{0, 40, 1080, 2160 - 160}));
    EXPECT_EQ(center.OffsetMax(), (Vec2{0, -120}));
    ScreenRect& notch = MakeRect(canvas, "UINotch", {0, 1}, {1, 1}, {0.5f, 1}, {}, {0, 0});
    // Anchored along the top edge with its pivot there, the strip grows downward: 2160 - 120 =
    // 2040. Writing the field is enough for CanvasRect to follow.
    notch.sizeDelta.y = 120;
    EXPECT_EQ(notch.CanvasRect(), (Rect{0, 2040, 1080, 120}));
}

// --- event system --------------------------------------------------------------------------

TEST_F(ControlsTest, SelectionAndCurrentSystemReadAbsentAfterDestroy) {
    SceneObject& systemObject = rt.CreateObject("EventSystem");
    systemObject.AddComponent<EventSystem>();
    ASSERT_NE(EventSystem::Current(), nullptr);
    auto& dialogSystem = rt.CreateObject("DialogEvents").AddComponent<EventSystem>();
    // With two enabled systems the one added later is current.
    EXPECT_EQ(EventSystem::Current(), &dialogSystem);
    dialogSystem.SetEnabled(false); // the older one takes over again
    EXPECT_EQ(EventSystem::Current(), systemObject.GetComponent<EventSystem>());
    SceneObject& play = rt.CreateObject("Play");
    std::vector<UiEventKind> events;
    play.AddComponent<Button>().onEvent.AddListener([&](UiEventKind k) { events.push_back(k); });
    play.GetComponent<Button>()->Select();
    EXPECT_EQ(EventSystem::Current()->Selected(), &play);
    EventSystem::Current()->SetSelected(nullptr);
    // Select on the button goes through the current event system, and clearing the selection tells
    // the control that lost it.
    EXPECT_EQ(events, (std::vector<UiEventKind>{UiEventKind::Select, UiEventKind::Deselect}));
    EventSystem::Current()->SetSelected(&play);
    // Destroy takes effect during the step, after which the selection must read as null and not as
    // a pointer to the dead object.
    rt.Destroy(play);
    driver.Step();
    EXPECT_EQ(EventSystem::Current()->Selected(), nullptr);
    rt.Destroy(systemObject);
    driver.Step();
    // The dialog's system still exists but is disabled, so it does not take over.
    EXPECT_EQ(EventSystem::Current(), nullptr);
}

TEST_F(ControlsTest, ClickGoesToTheControlOnTop) {
    auto& events = rt.CreateObject("EventSystem").AddComponent<EventSystem>();
    SceneObject& menu = MakeCanvas(1, 0, "Menu");
    SceneObject& dialog = MakeCanvas(1, 5, "Dialog");
    auto addButton = [&](SceneObject& canvas, const char* name, int& clicks) -> Button& {
        // Both buttons cover the same pixels, x 440 to 640 and y 1030 to 1130 around the middle,
        // so the canvas sorting order, 5 over 0, decides which one is hit.
        ScreenRect& r =
            MakeRect(canvas, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100});
        r.Owner().AddComponent<Image>();
        auto& b = r.Owner().AddComponent<Button>();
        b.onClick.AddListener([&clicks] { ++clicks; });
        return b;
    };
    int under = 0, over = 0;
    addButton(menu, "Under", under);
    Button& top = addButton(dialog, "Over", over);
    const Vec2 middle{540, 1080};
    EXPECT_TRUE(events.Click(middle));
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);
    // A click also selects the control it lands on.
    EXPECT_EQ(events.Selected(), &top.Owner());
    EXPECT_FALSE(events.Click({10, 10})); // nothing there

    // A dialog that lets input through (while it fades) leaves the menu beneath reachable.
    dialog.AddComponent<CanvasGroup>().blocksRaycasts = false;
    // The dialog's button is still drawn at this point, but its group no longer stops the click,
    // which goes on to the menu.
    EXPECT_TRUE(events.Click(middle));
    EXPECT_EQ(under, 1);
    // A locked menu swallows the tap without firing.
    menu.AddComponent<CanvasGroup>().interactable = false;
    // False covers two cases: nothing was hit, as at (10, 10), or what was hit could not be
    // pressed, as here.
    EXPECT_FALSE(events.Click(middle));
    EXPECT_EQ(under, 1);
}

// --- scroll snap ---------------------------------------------------------------------------

class ScrollSnapTest : public ControlsTest {
protected:
    // Builds four pages of 1400 units in a strip of 5600 that is anchored and pivoted at the left,
    // so that page p rests at x = -1400 * p. The pages are bare objects, since the tests need them
    // just to be counted.
    void SetUp() override {
        SceneObject& canvas = MakeCanvas();
        ScreenRect& view = MakeRect(canvas, "ShipScroll", {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
        ScreenRect& content =
            MakeRect(view.Owner(), "Content", {0, 0}, {0, 1}, {0, 0.5f}, {}, {5600, 0});
        for (int i = 0; i < 4; ++i)
            rt.CreateObject("Ship" + std::to_string(i), &content.Owner());
        snap = &view.Owner().AddComponent<ScrollSnap>();
        // The content and page width are set before the step below, in which the component's Start
        // runs.
        snap->content = &content;
        snap->pageWidth = 1400;
        snap->onPageChanged.AddListener([this](int p) { pages.push_back(p); });
        snap->onValueChanged.AddListener([this](Vec2 v) { lastPosition = v.x; });
        driver.Step(); // Start
    }
    // The listeners point into this fixture, which goes before the base's runtime does.
    void TearDown() override {
        snap->onPageChanged.RemoveAllListeners();
        snap->onValueChanged.RemoveAllListeners();
    }
    float ContentX() const { return snap->content->anchoredPosition.x; }

    ScrollSnap* snap = nullptr;
    std::vector<int> pages;
    // The position reported by onValueChanged runs from 0 to 1, so -1 means nothing has been heard
    // yet.
    float lastPosition = -1;
};

TEST_F(ScrollSnapTest, GoToPageIsClampedAndMovesOnRealTime) {
    EXPECT_EQ(snap->PageCount(), 4);
    rt.SetTimeScale(0); // the hangar pages while the game is frozen
    snap->GoToPage(99);
    // The current page changes at once, while the strip is still to move; 99 is held to the last
    // page, 3.
    EXPECT_EQ(snap->CurrentPage(), 3);
    EXPECT_TRUE(snap->IsMoving());
    driver.Step();
    // One step of 1/8 s must leave the strip on its way, strictly between the two rest positions.
    EXPECT_LT(ContentX(), 0);
    EXPECT_GT(ContentX(), -4200);
    driver.Run(2);
    EXPECT_FLOAT_EQ(ContentX(), -4200);
    EXPECT_FALSE(snap->IsMoving());
    // The last page rests at -4200, which is three page widths and the full travel, so the
    // position reads 1.
    EXPECT_FLOAT_EQ(lastPosition, 1);
    snap->NextPage(); // already at the last page
    snap->GoToPage(-5);
    snap->PreviousPage(); // already at the first
    EXPECT_EQ(snap->CurrentPage(), 0);
    // Requests that end on the current page are not announced: NextPage on page 3 and PreviousPage
    // on page 0 add nothing.
    EXPECT_EQ(pages, (std::vector<int>{3, 0}));
    driver.Run(2);
    EXPECT_FLOAT_EQ(ContentX(), 0);
}

TEST_F(ScrollSnapTest, ReleaseSnapsBackOrTurnsThePage) {
    const struct {
        float drag;
        int page;
    } cases[] = {
        {-100, 0},  // a nudge springs back
        {-300, 1},  // a short swipe turns the page
        {-150, 1},  // a nudge from page 1
        {-1000, 2}, // past half a page: the nearest page
        {+300, 1},  // a short swipe back
        {-9999, 3}, // held at the last page
    };
    // The rows depend on their order, as each drag starts on the page the one before it left. From
    // page 1 at -1400, a drag of -1000 reaches -2400, or 1.71 pages, and snaps to 2. A drag of 300
    // is well under half a page, yet it turns one; 150 does not.
    for (const auto& c : cases) {
        const int before = snap->CurrentPage();
        snap->BeginDrag();
        snap->Drag(c.drag);
        snap->EndDrag();
        // Three steps, 0.375 s, let the snap finish before the rest position is read.
        driver.Run(3);
        EXPECT_EQ(snap->CurrentPage(), c.page) << before << " dragged " << c.drag;
        EXPECT_FLOAT_EQ(ContentX(), -1400.0f * static_cast<float>(c.page));
    }
}

TEST_F(ScrollSnapTest, PagesAreTheActiveChildren) {
    snap->content->Owner().Child(3)->SetActive(false);
    EXPECT_EQ(snap->PageCount(), 3);
    // With three active pages the last index is 2, so a request for 3 is held there.
    snap->GoToPage(3);
    EXPECT_EQ(snap->CurrentPage(), 2);
    for (SceneObject* child : snap->content->Owner().Children())
        child->SetActive(false);
    snap->GoToPage(1); // no pages: nothing to go to
    // With no pages left the request is dropped and the last page number is kept.
    EXPECT_EQ(snap->CurrentPage(), 2);
}

} // namespace
} // namespace dl

namespace dl {
namespace {

TEST(TextLabelDisplay, StylingTagsAreNotDrawn) {
    Runtime rt;
    TextLabel& label = rt.CreateObject("label").AddComponent<TextLabel>();
    // Known styling tags are removed for drawing, also when they carry a value. A bare < or an
    // unknown tag is ordinary text and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"BUY FOR\n<i>0.99</i>", "BUY FOR\n0.99"},
        {"a<color=#ffcc00>b</color><size=40>c</size>", "abc"},
        {"<3 lives and <unknown> stay", "<3 lives and <unknown> stay"},
        {"no tags", "no tags"},
    };
    for (const auto& [text, shown] : cases) {
        label.SetText(text);
        EXPECT_EQ(label.DisplayText(), shown) << text;
        // Stripping applies to the drawn text alone; Text still returns what was set, tags
        // included.
        EXPECT_EQ(label.Text(), text);
    }
    label.SetInteger(42, "+"); // numbers carry no tags: the text is what is drawn
    EXPECT_EQ(label.DisplayText(), "+42");
}

TEST(TextLabelDisplay, ACopyDrawsWhatTheOriginalDraws) {
    Runtime rt;
    TextLabel& label = rt.CreateObject("label").AddComponent<TextLabel>();
    label.SetText("BUY FOR\n<i>0.99</i>");
    // Both the source text and the drawn text must reach the copy: a clone that took over the
    // first alone would have nothing right to draw.
    const auto copy = label.Clone();
    const auto& copied = static_cast<const TextLabel&>(*copy);
    EXPECT_EQ(copied.Text(), label.Text());
    EXPECT_EQ(copied.DisplayText(), "BUY FOR\n0.99");
}

TEST(TextLabelDisplay, TheRevisionMovesWithEveryNewText) {
    Runtime rt;
    TextLabel& label = rt.CreateObject("label").AddComponent<TextLabel>();
    std::uint64_t last = label.Revision();
    // Compares with the last revision seen and then remembers the new one, so each call covers
    // just the setters run since the call before.
    const auto moved = [&] {
        const bool changed = label.Revision() != last;
        last = label.Revision();
        return changed;
    };
    label.SetText("8.00 m/s");
    EXPECT_TRUE(moved());
    label.SetText("8.00 m/s");
    EXPECT_FALSE(moved()) << "the same text again";
    label.SetFixed(8, 2, "", " m/s");
    // The characters are the same as before, yet the revision moves. An unchanged revision means
    // unchanged text, but a changed one does not prove that the text differs.
    EXPECT_TRUE(moved()) << "a number setter always counts as a new text";
    label.SetInteger(7);
    EXPECT_TRUE(moved());
    TextLabel& other = rt.CreateObject("other").AddComponent<TextLabel>();
    other.SetText("7");
    // Both labels now hold the text 7, so the difference comes from the numbering and not from
    // what they show.
    EXPECT_NE(other.Revision(), label.Revision()) << "revisions never repeat across labels";
}

} // namespace
} // namespace dl
