// The small interface behaviours: the thank-you fade, the frame-rate label, the version label
// and the scale follower.
#include <gtest/gtest.h>

#include <string>

#include "common/ResetAll.h"
#include "core/MenuNames.h"
#include "core/UpdateManager.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/EventSystem.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "platform/Time.h"
#include "platform/Toggle.h"
#include "presentation/ButtonAnimator.h"
#include "presentation/CopyScale.h"
#include "presentation/FPSCounter.h"
#include "presentation/ThankYouMenu.h"
#include "presentation/ToggleAnimationTrigger.h"
#include "presentation/VersionTextSetter.h"

namespace dl {
namespace {

// Runs each small interface component in a scene of its own and advances it by hand-stepped frames
// of fixed length, so timings are given in frames or seconds and nothing waits on a real clock.
// Several of the components keep static state, such as the current thank-you menu or the
// scheduler's members, so everything is reset before and after each test. Most tests set up
// objects, step, then read labels, scales, parameters or captured log lines.
class SmallBehavioursTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetAll(); }
    void TearDown() override { testing::ResetAll(); }

    Runtime rt;
    HeadlessDriver frames{rt, 1.0f / 60.0f};
};

struct ThankYouScene {
    explicit ThankYouScene(Runtime& rt) {
        Runtime::Construction build(rt); // as a scene loads: Awake once the fields are set
        SceneObject& host = rt.CreateObject("ThankYou");
        dialog = &rt.CreateObject("Dialog", &host);
        canvas = &dialog->AddComponent<Canvas>();
        group = &dialog->AddComponent<CanvasGroup>();
        menu = &host.AddComponent<ThankYouMenu>();
        menu->menuGameObject = dialog;
        menu->menuCanvas = canvas;
        menu->menuCanvasGroup = group;
        // The closed state is set inside the construction block. When an opening is already
        // pending, the menu opens as the block ends, and these lines would close it again if they
        // ran later.
        dialog->SetActive(false);
        canvas->SetEnabled(false);
        group->SetAlpha(0);
    }
    SceneObject* dialog;
    Canvas* canvas;
    CanvasGroup* group;
    ThankYouMenu* menu;
};

TEST_F(SmallBehavioursTest, ThankYouFadesInOnRealTimeWhileTheGameIsFrozen) {
    ThankYouScene scene(rt);
    EXPECT_EQ(ThankYouMenu::thankYouMenu.Get(), scene.menu);
    Time::SetTimeScale(0);
    frames.Step();
    ThankYouMenu::OpenMenu();
    EXPECT_TRUE(scene.dialog->ActiveSelf());
    EXPECT_TRUE(scene.canvas->Enabled());
    EXPECT_FLOAT_EQ(scene.group->Alpha(), 0);
    // Four frames are about 0.067 s, a little over half of the 1/8 s fade, hence the loose band
    // between 0.4 and 1.
    frames.Run(4);
    EXPECT_GT(scene.group->Alpha(), 0.4f);
    EXPECT_LT(scene.group->Alpha(), 1);
    frames.RunFor(0.1f); // 1/8 s in all
    EXPECT_FLOAT_EQ(scene.group->Alpha(), 1);
    EXPECT_EQ(Time::GameTime(), 0);

    scene.menu->ButtonConfirm();
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(scene.group->Alpha(), 0);
    EXPECT_FALSE(scene.dialog->ActiveSelf());
    EXPECT_FALSE(scene.canvas->Enabled());
}

TEST_F(SmallBehavioursTest, ConfirmingDuringTheOpeningFadeEndsClosed) {
    ThankYouScene scene(rt);
    frames.Step();
    ThankYouMenu::OpenMenu();
    frames.Run(3);
    scene.menu->ButtonConfirm(); // both routines now write the opacity
    // Longer than both fades together, so whichever routine wrote last during the overlap, the
    // dialog must have settled as closed.
    frames.RunFor(0.5f);
    EXPECT_FLOAT_EQ(scene.group->Alpha(), 0);
    EXPECT_FALSE(scene.dialog->ActiveSelf());
    EXPECT_FALSE(scene.canvas->Enabled());
}

TEST_F(SmallBehavioursTest, ThankYouAskedForBeforeTheDialogExistsOpensWithIt) {
    LogCapture log;
    // With no menu registered, the call logs a line and leaves a request behind. The next menu to
    // wake takes it, so the dialog is already active when the scene's constructor returns, before
    // any frame.
    ThankYouMenu::OpenMenu(); // the save upgrade runs before the scene's dialog is created
    EXPECT_TRUE(log.Contains("ThankYouMenu"));
    ThankYouScene scene(rt);
    EXPECT_TRUE(scene.dialog->ActiveSelf());
    frames.RunFor(0.2f);
    EXPECT_FLOAT_EQ(scene.group->Alpha(), 1);
    // Only once: a second dialog (a reloaded scene) does not open by itself.
    ThankYouScene again(rt);
    EXPECT_FALSE(again.dialog->ActiveSelf());
}

TEST_F(SmallBehavioursTest, FrameRateLabelCountsWholeSeconds) {
    SceneObject& o = rt.CreateObject("FPS");
    auto& label = o.AddComponent<TextLabel>();
    auto& counter = o.AddComponent<FPSCounter>();
    counter.FPSText = label;
    // 1/32 is exact in binary, so 32 steps add up to exactly one second; steps of 1/60 would round
    // and could move the closing frame.
    frames.SetDt(1.0f / 32); // exact steps: 32 frames a second
    frames.Run(10);
    EXPECT_EQ(label.Text(), "FPS: 32 / 0"); // nothing counted yet in the first second
    frames.Run(23);
    // The first count closes on frame 33 and includes the frame the counter started on.
    EXPECT_EQ(counter.FPSs, 33);
    EXPECT_EQ(counter.FPS, 0);
    frames.Run(32);
    EXPECT_EQ(counter.FPSs, 32);
    // FPSs holds the last closed count and FPS the running one. Reading the label a frame after
    // the close keeps the check independent of whether text or count is updated first.
    frames.Step();
    EXPECT_EQ(label.Text(), "FPS: 32 / 32");
    frames.SetDt(1.0f / 16);
    // Two seconds, not one: the first count still includes the frame stepped at 1/32, and only the
    // second consists of sixteen 1/16 steps alone.
    frames.Run(32);
    EXPECT_EQ(counter.FPSs, 16);
    frames.Step();
    EXPECT_EQ(label.Text(), "FPS: 16 / 16");
}

TEST_F(SmallBehavioursTest, VersionLabelReadsVAndTheBuildVersion) {
    SceneObject& o = rt.CreateObject("Version");
    auto& label = o.AddComponent<TextLabel>();
    o.AddComponent<VersionTextSetter>();
    frames.Step();
    EXPECT_EQ(label.Text(), "v" + Application::VersionText());
    // An empty version would still satisfy the comparison above with a bare "v".
    EXPECT_GT(label.Text().size(), 1u);
}

TEST_F(SmallBehavioursTest, CopyScaleFollowsBeyondTheTolerance) {
    SceneObject& source = rt.CreateObject("Source");
    SceneObject& target = rt.CreateObject("Target");
    auto& copy = rt.CreateObject("Copier").AddComponent<CopyScale>();
    copy.sourceTransform = source;
    copy.targetTransform = target;
    source.localScale = {2, 3, 4};
    frames.Step();
    EXPECT_EQ(target.localScale, (Vec3{2, 3, 4}));
    // Floats near 4 lie about 0.0000005 apart, so this value really differs from 4 and it is the
    // tolerance, not rounding, that keeps the target unchanged.
    source.localScale = {2, 3, 4.000001f}; // within the tolerance: left as it is
    frames.Step();
    EXPECT_EQ(target.localScale, (Vec3{2, 3, 4}));
    source.localScale = {2, 3, 4.0001f};
    frames.Step();
    EXPECT_EQ(target.localScale, (Vec3{2, 3, 4.0001f}));
    rt.DestroyImmediate(source);
    frames.Step(); // a missing source is no failure
    EXPECT_EQ(target.localScale, (Vec3{2, 3, 4.0001f}));
}

TEST_F(SmallBehavioursTest, ToggleAnimationMirrorsTheToggleEverySecondFrame) {
    rt.CreateObject("Scheduler").AddComponent<UpdateManager>();
    auto graph = std::make_shared<StateMachineGraph>();
    graph->layers.push_back({"Base", "Off", {"Off"}, {}});
    graph->bools.emplace_back(std::string(MenuNames::IsOn), false);
    SceneObject& o = rt.CreateObject("MusicToggle");
    auto& toggle = o.AddComponent<Toggle>();
    auto& machine = o.AddComponent<StateMachine>(graph);
    auto& mirror = o.AddComponent<ToggleAnimationTrigger>();
    EXPECT_TRUE(UpdateManager::IsRegistered(&mirror, UpdateManager::UpdateMode::BucketA));
    frames.Step(); // frame 1 is a bucket A frame
    toggle.SetIsOn(true);
    frames.Step(); // bucket B: not yet
    EXPECT_FALSE(machine.GetBool(MenuNames::IsOn));
    frames.Step();
    EXPECT_TRUE(machine.GetBool(MenuNames::IsOn));
    o.SetActive(false);
    EXPECT_FALSE(UpdateManager::IsRegistered(&mirror, UpdateManager::UpdateMode::BucketA));
    toggle.SetIsOn(false);
    // Four frames include two of bucket A, enough for the mirror to have copied the change if it
    // were still registered.
    frames.Run(4);
    EXPECT_TRUE(machine.GetBool(MenuNames::IsOn)); // a disabled mirror is left alone
    o.SetActive(true);
    // Any two frames in a row include one of bucket A, so the toggle's state is picked up again
    // whichever bucket comes first.
    frames.Run(2);
    EXPECT_FALSE(machine.GetBool(MenuNames::IsOn));
    rt.DestroyImmediate(o);
    EXPECT_EQ(UpdateManager::MemberCount(UpdateManager::UpdateMode::BucketA), 0u);
}

TEST_F(SmallBehavioursTest, ButtonAnimatorLogsPointerAndSelectionEvents) {
    auto& events = rt.CreateObject("EventSystem").AddComponent<EventSystem>();
    SceneObject& play = rt.CreateObject("PlayButton");
    auto& button = play.AddComponent<Button>();
    play.AddComponent<ButtonAnimator>();
    LogCapture log;
    // Pointer events are sent straight to the button's event, while selection goes through the
    // event system. The full list is compared later, so order and extra lines count too; the "Was
    // Clicked" line belongs to the press, not the release.
    for (auto kind : {UiEventKind::PointerDown, UiEventKind::PointerUp, UiEventKind::PointerEnter,
                      UiEventKind::PointerExit})
        button.onEvent.Invoke(kind);
    events.SetSelected(&play);
    events.SetSelected(nullptr);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"PlayButton Was Clicked.", "The mouse click was released",
                                        "The cursor entered the selectable UI element.",
                                        "The cursor exited the selectable UI element.",
                                        "PlayButton was selected", "Deselected"}));
    play.SetActive(false); // disabled: nothing more
    log.Clear();
    // Invoking the event directly bypasses input handling, so the silence has to come from the
    // disabled animator itself.
    button.onEvent.Invoke(UiEventKind::PointerDown);
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace dl
