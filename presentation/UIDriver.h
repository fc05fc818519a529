#pragma once
// The display and menu driver: refreshes the wallet, the in-run counters and bars and the dead
// menu every second frame, fits the layout into the display's safe area, covers the first
// frames with a yellow screen, maps the back key, and gives the menu buttons trigger calls that
// ignore a trigger while the menu state machine is changing screens.
#include <cstdint>
#include <string_view>

#include "core/IBatchUpdate.h"
#include "core/UIDriverGlobals.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "presentation/NumberFormat.h"

namespace dl {

class Button;
class EventSystem;
class GameFlow;
class Image;
class ScreenRect;
class SceneObject;
class Slider;
class StateMachine;
class TextLabel;
class Routine;

class UIDriver : public Component, public IBatchUpdate {
public:
    using Globals = UIDriverGlobals;

    // The safe area is measured against this reference canvas height, and each band is at
    // least this tall (so the layout never touches a rounded corner).
    static constexpr float kReferenceHeight = 2960.0f;
    static constexpr float kMinimumInset = 40.0f;
    // The bars' value spans.
    static constexpr float kHealthBarSpan = 200.0f;
    static constexpr float kShieldBarSpan = 400.0f;

    void BatchUpdate() override;

    // Fires `trigger` on the menu state machine unless its layer 0 is changing screens.
    void SetTrigger(std::string_view trigger);
    // The same; true when the trigger was fired.
    bool SetTriggerWithReturn(std::string_view trigger);
    // Keyboard and gamepad navigation: selects the DefaultSelectedButton when nothing active is
    // selected.
    void SelectDefaultButton();
    // Opens an http or https address in the player's browser (anything else is refused).
    static void OpenURLInBrowser(std::string_view url);

    // --- the maths of the display, for tests and tools ---
    // The fraction of the remaining gap a counter closes in a pass covering `span` seconds.
    [[nodiscard]] static float SmoothingFraction(float span, float rate);
    [[nodiscard]] static float Smooth(float shown, float target, float fraction);
    // A bar's value: value / maxValue of the span, rounded half to even; 0 without a maximum.
    [[nodiscard]] static float BarValue(float value, float maxValue, float span);
    struct SafeInsets {
        float top = 0;
        float bottom = 0;
    };
    // The bands above and below the safe area, on the reference height.
    [[nodiscard]] static SafeInsets FitSafeArea(int screenHeight, Rect safeArea);

    // --- configured in the scene ---
    Ref<GameFlow> gameFlow;
    Ref<EventSystem> eventSystem;
    Ref<StateMachine> UIAnimator;
    Ref<ScreenRect> upgradeScrollContent;
    Ref<Image> yellowImage;
    Ref<SceneObject> yellowGO;
    Ref<ScreenRect> UICenter;
    Ref<ScreenRect> UINotch;
    Ref<TextLabel> premiumText, commonText;
    Ref<TextLabel> comboTextDead, commonTextDead, premiumTextDead, commonUnsaveTextDead,
        premiumUnsaveTextDead, resumePriceTextDead;
    Ref<Button> resumeButtonDead;
    Ref<TextLabel> premiumIGText, premiumUnsaveIGText, commonIGText, commonUnsaveIGText;
    Ref<TextLabel> comboText, speedText, healthText, shieldsText, slowText;
    Ref<Slider> healtBar, shieldsBar;

    // The cover's timing: ten frames, then a 0.2 s fade inside a 0.4 s wait (real time).
    static constexpr int kCoverFrames = 10;
    static constexpr float kCoverFadeSeconds = 0.2f;
    static constexpr float kCoverHoldSeconds = 0.4f;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnGUIKey(const KeyEvent& event) override;

private:
    // The labels the refresh writes, each with what it was last built from: a label is built
    // again only when its values (or the decimal separator) changed, or someone else wrote it.
    enum Shown : int {
        kPremium,
        kCommon,
        kComboDead,
        kCommonDead,
        kPremiumDead,
        kCommonUnsaveDead,
        kPremiumUnsaveDead,
        kResumePriceDead,
        kPremiumIG,
        kPremiumUnsaveIG,
        kCommonIG,
        kCommonUnsaveIG,
        kHealth,
        kShields,
        kCombo,
        kSpeed,
        kSlow,
        kShownCount
    };
    struct ShownText {
        const TextLabel* label = nullptr;
        std::uint64_t revision = 0;
        std::uint64_t first = 0, second = 0; // the values, bit for bit
        std::uint64_t key = 0;               // what they are shown as
        char separator = 0;
    };

    Routine CoverRoutine();
    void RefreshWallet();
    void RefreshDeadMenu();
    void RefreshInRun();
    // Writes the label from `build` (which fills text_) unless it already shows these values,
    // or other values that `key` says are shown alike (key runs only when the values changed).
    template <class Key, class Build>
    void Show(Shown slot, const Ref<TextLabel>& label, std::uint64_t first, std::uint64_t second,
              Key key, Build build);
    // The common kinds: a whole number, a counter rounded half to even, "value/max".
    void ShowInteger(Shown slot, const Ref<TextLabel>& label, std::int64_t value, char prefix = 0);
    void ShowRounded(Shown slot, const Ref<TextLabel>& label, float value, char prefix = 0);
    void ShowFraction(Shown slot, const Ref<TextLabel>& label, float value, float maxValue);

    LabelText text_; // every label is built here, so a refresh never allocates
    ShownText shown_[kShownCount];
    char separator_ = '.'; // the decimal separator as of this refresh
    bool registered_ = false;
};

} // namespace dl
