/*
 * Runs the interface: the start-up cover, the safe-area layout, the labels and bars, the Escape
 * key and the default selection. After Start registers it, the scheduler calls BatchUpdate, which
 * refreshes the wallet and then whatever the run state calls for. Label texts pass through Show,
 * which remembers what each slot last displayed and rewrites it only when the text would change.
 * The in-run counters and bars chase their real values through smoothed copies in Globals, which
 * carry over from one refresh to the next.
 */
#include "presentation/UIDriver.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MenuNames.h"
#include "core/ShipGlobals.h"
#include "core/UpdateManager.h"
#include "core/VariablesGlobals.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/EventSystem.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Routine.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Slider.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "platform/Time.h"
#include "presentation/DefaultSelectedButton.h"
#include "presentation/ExtensionMethods.h"

namespace dl {

namespace {
// Searches depth first, an object before its children. An inactive object rules out its whole
// branch, whereas a disabled marker is merely passed over and the search goes on below it.
DefaultSelectedButton* FirstActiveMarker(const SceneObject& object) {
    if (!object.ActiveInHierarchy())
        return nullptr;
    if (auto* marker = object.GetComponent<DefaultSelectedButton>(); marker && marker->Enabled())
        return marker;
    for (SceneObject* child : object.Children())
        if (DefaultSelectedButton* found = FirstActiveMarker(*child))
            return found;
    return nullptr;
}
} // namespace

// --- the maths ---

float UIDriver::SmoothingFraction(float span, float rate) {
    // The share of the remaining gap to close in this step: a span of 0.03 at rate 5 gives 0.15.
    // The clamp makes a long span land on the target instead of overshooting it.
    return Clamp01(span * rate);
}

float UIDriver::Smooth(float shown, float target, float fraction) {
    return shown + (target - shown) * fraction;
}

float UIDriver::BarValue(float value, float maxValue, float span) {
    // Negated so that a NaN maximum gives an empty bar too, as does zero, which must not reach the
    // division.
    if (!(maxValue > 0.0f))
        return 0.0f;
    // A value of 50 out of 80 on a span of 100 is 62.5, which rounds to the even 62.
    return NumberFormat::RoundHalfEven(value * span / maxValue);
}

UIDriver::SafeInsets UIDriver::FitSafeArea(int screenHeight, Rect safeArea) {
    SafeInsets insets{kMinimumInset, kMinimumInset};
    if (screenHeight <= 0)
        return insets; // a display that reports no size: the minimum bands
    const float h = static_cast<float>(screenHeight);
    // The safe area's y is counted from the bottom edge. On a 2400 pixel screen, a safe area at y
    // 60 with height 2240 leaves 100 above and 60 below. Both are then scaled from screen pixels
    // to the reference height.
    const float top = h - safeArea.height - safeArea.y;
    const float bottom = safeArea.y;
    insets.top = std::max(ExtensionMethods::Remap(top, 0, h, 0, kReferenceHeight), kMinimumInset);
    insets.bottom =
        std::max(ExtensionMethods::Remap(bottom, 0, h, 0, kReferenceHeight), kMinimumInset);
    return insets;
}

// --- lifecycle ---

void UIDriver::Awake() {
    // Raised here, ahead of Start, which launches the routine that takes the cover away again.
    if (yellowGO)
        yellowGO->SetActive(true);
}

void UIDriver::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::BucketA);
    // Records that Start ran, so that OnDestroy does not deregister an object destroyed before it
    // was ever registered.
    registered_ = true;

    const DisplayState& display = Owner().GetRuntime().Display();
    const SafeInsets insets = FitSafeArea(display.screenHeight, display.safeArea);
    if (ScreenRect* center = UICenter.Get()) {
        // The top inset is negated to pull the upper edge down, while the positive bottom inset
        // pushes the lower edge up.
        center->SetOffsetMax({0, -insets.top});
        center->SetOffsetMin({0, insets.bottom});
    }
    if (ScreenRect* notch = UINotch.Get())
        notch->sizeDelta = {0, insets.top};
    if (ScreenRect* content = upgradeScrollContent.Get())
        content->anchoredPosition = {0, 0};

    StartRoutine(CoverRoutine());
}

void UIDriver::OnDestroy() {
    // The scheduler holds a plain pointer: it must never outlive us.
    if (registered_)
        UpdateManager::DeregisterSlicedUpdate(this);
    registered_ = false;
}

Routine UIDriver::CoverRoutine() {
    for (int i = 0; i < kCoverFrames; ++i)
        co_await WaitEndOfFrame{};
    // The fade runs inside the hold, both on real time, so the cover is gone 0.4 s after the
    // tenth frame however the game's clock stands.
    const double start = Time::RealTime();
    for (;;) {
        const float elapsed = static_cast<float>(Time::RealTime() - start);
        // Written before the hold check, so the last pass still sets the opacity. The clamp keeps
        // it at 0 for the rest of the hold.
        if (Image* image = yellowImage.Get())
            image->color.a = Clamp01(1.0f - elapsed / kCoverFadeSeconds);
        if (elapsed >= kCoverHoldSeconds)
            break;
        co_await WaitFrames{1};
    }
    if (yellowGO)
        yellowGO->SetActive(false);
}

// --- the refresh ---

namespace {
std::uint64_t Bits(float value) {
    // Compares bit patterns instead of values, so a NaN matches itself and does not force a
    // rebuild on each refresh. The result fills only the low 32 bits, which ShowFraction relies
    // on.
    return std::bit_cast<std::uint32_t>(value);
}
std::uint64_t Bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}
// The whole number a counter shows: two values with the same key read alike. Below 2^22 adding
// and taking away 1.5 * 2^23 rounds to the nearest whole number, halves to even, exactly as
// RoundHalfEven does (only a zero may lose its sign, and zero reads "0" either way).
std::uint64_t RoundedKey(float value) {
    constexpr float kShift = 12582912.0f; // 1.5 * 2^23
    // Within this limit the sum stays between 2^23 and 2^24, where floats are exactly 1 apart. So
    // 2.5 becomes 12582914 and then 2, and 3.5 becomes 12582916 and then 4. NaN fails the test and
    // takes the slower call.
    if (std::fabs(value) < 4194304.0f)
        return Bits((value + kShift) - kShift);
    return Bits(NumberFormat::RoundHalfEven(value));
}
} // namespace

// Filters in two stages. The raw inputs first and second are compared at once, and key is computed
// only if they moved. The key must differ whenever the text would, except for the separator, which
// is checked apart. build appends to text_, a buffer shared by the labels, so it must not call
// Show itself.
template <class Key, class Build>
void UIDriver::Show(Shown slot, const Ref<TextLabel>& label, std::uint64_t first,
                    std::uint64_t second, Key key, Build build) {
    TextLabel* l = label.Get();
    if (!l)
        return;
    ShownText& memo = shown_[slot];
    const char separator = separator_;
    // The memo counts only if it describes this very label, untouched since our last write and
    // under the same separator. Otherwise the text is rebuilt even for equal inputs.
    const bool showing =
        memo.label == l && memo.revision == l->Revision() && memo.separator == separator;
    if (showing && memo.first == first && memo.second == second)
        return;
    const std::uint64_t shownAs = key();
    // The inputs moved but the text reads the same, as when a smoothed counter goes from 41.2 to
    // 41.3. Storing them lets the next refresh with the same inputs leave at the first test.
    if (showing && memo.key == shownAs) {
        memo.first = first;
        memo.second = second;
        return;
    }
    text_.Clear();
    build();
    l->SetText(text_.View());
    // The revision is read after SetText so that it covers our own write. Read earlier, the memo
    // could look outdated on the next refresh.
    memo = {l, l->Revision(), first, second, shownAs, separator};
}

void UIDriver::BatchUpdate() {
    separator_ = NumberFormat::DecimalSeparator(); // once for every label below
    RefreshWallet();
    const RunState state = GameFlow::CurrentRunState();
    if (state == RunState::Dead)
        RefreshDeadMenu();
    // Dead passes this test too, so the in-run counters keep moving while the dead menu is
    // refreshed.
    if (state != RunState::Menu)
        RefreshInRun();
}

// The prefix is not part of the key, so a slot has to be used with the same prefix each time.
void UIDriver::ShowInteger(Shown slot, const Ref<TextLabel>& label, std::int64_t value,
                           char prefix) {
    Show(
        slot, label, Bits(value), 0, [&] { return Bits(value); },
        [&] {
            if (prefix)
                text_.Append(prefix);
            text_.AppendInteger(value);
        });
}

void UIDriver::ShowRounded(Shown slot, const Ref<TextLabel>& label, float value, char prefix) {
    Show(
        slot, label, Bits(value), 0, [&] { return RoundedKey(value); },
        [&] {
            if (prefix)
                text_.Append(prefix);
            text_.AppendRounded(value);
        });
}

void UIDriver::ShowFraction(Shown slot, const Ref<TextLabel>& label, float value, float maxValue) {
    // The key holds the bits of value in its upper half and those of maxValue in its lower half,
    // so two different pairs cannot share one.
    Show(
        slot, label, Bits(value), Bits(maxValue),
        [&] { return Bits(value) << 32 | Bits(maxValue); },
        [&] { text_.AppendGeneral(value).Append('/').AppendGeneral(maxValue); });
}

void UIDriver::RefreshWallet() {
    ShowInteger(kPremium, premiumText, VariablesGlobals::premiumCurrency);
    ShowInteger(kCommon, commonText, VariablesGlobals::commonCurrency);
}

void UIDriver::RefreshDeadMenu() {
    // A float shown as a decimal integer: truncated toward zero.
    const float combo = ScoreGlobals::combo;
    // A combo of 3.9 reads "3X" here but "3.9X" in the run. The key and the text truncate alike,
    // so they change together.
    Show(
        kComboDead, comboTextDead, Bits(combo), 0,
        [&] { return NumberFormat::FixedKey(std::trunc(combo), 0); },
        [&] { text_.AppendFixed(std::trunc(combo), 0).Append('X'); });
    ShowInteger(kCommonDead, commonTextDead, ShipGlobals::runScore);
    ShowInteger(kPremiumDead, premiumTextDead, ShipGlobals::runPremium);
    ShowInteger(kCommonUnsaveDead, commonUnsaveTextDead, ShipGlobals::tmpScore, '+');
    ShowInteger(kPremiumUnsaveDead, premiumUnsaveTextDead, ShipGlobals::tmpPremium, '+');

    const GameFlow* flow = gameFlow.Get();
    if (!flow)
        return;
    const std::int64_t price = flow->GetRespawnPrice();
    ShowInteger(kResumePriceDead, resumePriceTextDead, price);
    // Set on each refresh, so the button follows the wallet even when the price itself stays the
    // same.
    if (Button* button = resumeButtonDead.Get())
        button->interactable = VariablesGlobals::premiumCurrency >= price;
}

void UIDriver::RefreshInRun() {
    // One fraction serves all the counters and another both bars, so each group moves at a common
    // pace.
    const float tT = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedText);
    const float tH = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedHealth);

    // The smoothed copy stays unrounded and only the label rounds it. From 0 towards 100 at a
    // fraction of 0.15 it goes to 15 and then 27.75, shown as 28. Rounding the stored copy would
    // stall it once the steps became small.
    Globals::premiumLerp =
        Smooth(Globals::premiumLerp, static_cast<float>(ShipGlobals::runPremium), tT);
    ShowRounded(kPremiumIG, premiumIGText, Globals::premiumLerp);
    Globals::premiumUnsaveLerp =
        Smooth(Globals::premiumUnsaveLerp, static_cast<float>(ShipGlobals::tmpPremium), tT);
    ShowRounded(kPremiumUnsaveIG, premiumUnsaveIGText, Globals::premiumUnsaveLerp, '+');
    Globals::scoreLerp = Smooth(Globals::scoreLerp, static_cast<float>(ShipGlobals::runScore), tT);
    ShowRounded(kCommonIG, commonIGText, Globals::scoreLerp);
    Globals::scoreUnsaveLerp =
        Smooth(Globals::scoreUnsaveLerp, static_cast<float>(ShipGlobals::tmpScore), tT);
    ShowRounded(kCommonUnsaveIG, commonUnsaveIGText, Globals::scoreUnsaveLerp, '+');

    // The figures show the real health at once, and only the bar below glides towards it.
    ShowFraction(kHealth, healthText, ShipGlobals::health, ShipGlobals::maxHealth);
    Globals::healthLerp = Smooth(Globals::healthLerp, ShipGlobals::health, tH);
    if (Slider* bar = healtBar.Get())
        bar->SetValue(BarValue(Globals::healthLerp, ShipGlobals::maxHealth, kHealthBarSpan));

    ShowFraction(kShields, shieldsText, ShipGlobals::shields, ShipGlobals::maxShield);
    Globals::shieldLerp = Smooth(Globals::shieldLerp, ShipGlobals::shields, tH);
    if (Slider* bar = shieldsBar.Get())
        bar->SetValue(BarValue(Globals::shieldLerp, ShipGlobals::maxShield, kShieldBarSpan));

    const float combo = ScoreGlobals::combo;
    Show(
        kCombo, comboText, Bits(combo), 0, [&] { return Bits(combo); },
        [&] { text_.AppendGeneral(combo).Append('X'); });
    const float speed = GameSpeed::Globals::smoothedSpeed;
    // Speeds of 12.341 and 12.343 share a key, as both read 12.34, so small changes do not rebuild
    // the label.
    Show(
        kSpeed, speedText, Bits(speed), 0, [&] { return NumberFormat::FixedKey(speed, 2); },
        [&] { text_.AppendFixed(speed, 2).Append(" m/s"); });
    ShowInteger(kSlow, slowText, ShipGlobals::slowdownCount);
}

// --- menu calls ---

void UIDriver::OnGUIKey(const KeyEvent& event) {
    if (event.key != Key::Escape || !event.down)
        return;
    // Escape pauses only while playing. In any other state it goes to the menu's state machine as
    // the Back trigger.
    if (GameFlow::CurrentRunState() != RunState::Playing)
        SetTrigger(MenuNames::Back);
    else if (GameFlow* flow = gameFlow.Get())
        flow->PauseGame();
}

void UIDriver::SetTrigger(std::string_view trigger) {
    (void)SetTriggerWithReturn(trigger);
}

bool UIDriver::SetTriggerWithReturn(std::string_view trigger) {
    StateMachine* machine = UIAnimator.Get();
    // A trigger that arrives while layer 0 is in transition is dropped, not queued. The false
    // result tells the caller that nothing was fired.
    if (!machine || machine->IsInTransition(0))
        return false;
    machine->SetTrigger(trigger);
    return true;
}

void UIDriver::SelectDefaultButton() {
    Log("Select Default Button");
    EventSystem* events = eventSystem.Get();
    if (!events)
        return;
    const SceneObject* selected = events->Selected();
    // A selection that is still active is left alone. One hidden together with its menu is
    // replaced.
    if (selected && selected->ActiveInHierarchy())
        return;
    // The first marker found in root order wins. If there is none, the selection stays as it was.
    for (SceneObject* root : Owner().GetRuntime().Roots())
        if (DefaultSelectedButton* marker = FirstActiveMarker(*root)) {
            events->SetSelected(&marker->Owner());
            return;
        }
}

void UIDriver::OpenURLInBrowser(std::string_view url) {
    // Application::OpenURL accepts only http and https and starts the browser with an
    // argument vector, never through a shell.
    (void)Application::OpenURL(url);
}

} // namespace dl
