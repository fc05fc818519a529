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
    return Clamp01(span * rate);
}

float UIDriver::Smooth(float shown, float target, float fraction) {
    return shown + (target - shown) * fraction;
}

float UIDriver::BarValue(float value, float maxValue, float span) {
    if (!(maxValue > 0.0f))
        return 0.0f;
    return NumberFormat::RoundHalfEven(value * span / maxValue);
}

UIDriver::SafeInsets UIDriver::FitSafeArea(int screenHeight, Rect safeArea) {
    SafeInsets insets{kMinimumInset, kMinimumInset};
    if (screenHeight <= 0)
        return insets; // a display that reports no size: the minimum bands
    const float h = static_cast<float>(screenHeight);
    const float top = h - safeArea.height - safeArea.y;
    const float bottom = safeArea.y;
    insets.top = std::max(ExtensionMethods::Remap(top, 0, h, 0, kReferenceHeight), kMinimumInset);
    insets.bottom =
        std::max(ExtensionMethods::Remap(bottom, 0, h, 0, kReferenceHeight), kMinimumInset);
    return insets;
}

// --- lifecycle ---

void UIDriver::Awake() {
    if (yellowGO)
        yellowGO->SetActive(true);
}

void UIDriver::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::BucketA);
    registered_ = true;

    const DisplayState& display = Owner().GetRuntime().Display();
    const SafeInsets insets = FitSafeArea(display.screenHeight, display.safeArea);
    if (ScreenRect* center = UICenter.Get()) {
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
    return std::bit_cast<std::uint32_t>(value);
}
std::uint64_t Bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}
// What LabelText::AppendRounded shows the value as.
std::uint64_t RoundedKey(float value) {
    return NumberFormat::FixedKey(NumberFormat::RoundHalfEven(value), 0);
}
} // namespace

template <class Build>
void UIDriver::Show(Shown slot, const Ref<TextLabel>& label, std::uint64_t first,
                    std::uint64_t second, Build build) {
    TextLabel* l = label.Get();
    if (!l)
        return;
    ShownText& memo = shown_[slot];
    const char separator = NumberFormat::DecimalSeparator();
    if (memo.label == l && memo.revision == l->Revision() && memo.first == first &&
        memo.second == second && memo.separator == separator)
        return;
    text_.Clear();
    build();
    l->SetText(text_.View());
    memo = {l, l->Revision(), first, second, separator};
}

void UIDriver::BatchUpdate() {
    RefreshWallet();
    const RunState state = GameFlow::CurrentRunState();
    if (state == RunState::Dead)
        RefreshDeadMenu();
    if (state != RunState::Menu)
        RefreshInRun();
}

void UIDriver::RefreshWallet() {
    const std::int64_t premium = VariablesGlobals::premiumCurrency;
    Show(kPremium, premiumText, Bits(premium), 0, [&] { text_.AppendInteger(premium); });
    const std::int64_t common = VariablesGlobals::commonCurrency;
    Show(kCommon, commonText, Bits(common), 0, [&] { text_.AppendInteger(common); });
}

void UIDriver::RefreshDeadMenu() {
    // A float shown as a decimal integer: truncated toward zero.
    const float combo = ScoreGlobals::combo;
    Show(kComboDead, comboTextDead, NumberFormat::FixedKey(std::trunc(combo), 0), 0,
         [&] { text_.AppendFixed(std::trunc(combo), 0).Append('X'); });
    const std::int64_t runScore = ShipGlobals::runScore;
    Show(kCommonDead, commonTextDead, Bits(runScore), 0, [&] { text_.AppendInteger(runScore); });
    const std::int64_t runPremium = ShipGlobals::runPremium;
    Show(kPremiumDead, premiumTextDead, Bits(runPremium), 0,
         [&] { text_.AppendInteger(runPremium); });
    const std::int64_t tmpScore = ShipGlobals::tmpScore;
    Show(kCommonUnsaveDead, commonUnsaveTextDead, Bits(tmpScore), 0,
         [&] { text_.Append('+').AppendInteger(tmpScore); });
    const std::int64_t tmpPremium = ShipGlobals::tmpPremium;
    Show(kPremiumUnsaveDead, premiumUnsaveTextDead, Bits(tmpPremium), 0,
         [&] { text_.Append('+').AppendInteger(tmpPremium); });

    const GameFlow* flow = gameFlow.Get();
    if (!flow)
        return;
    const std::int64_t price = flow->GetRespawnPrice();
    Show(kResumePriceDead, resumePriceTextDead, Bits(price), 0,
         [&] { text_.AppendInteger(price); });
    if (Button* button = resumeButtonDead.Get())
        button->interactable = VariablesGlobals::premiumCurrency >= price;
}

void UIDriver::RefreshInRun() {
    const float tT = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedText);
    const float tH = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedHealth);

    Globals::premiumLerp =
        Smooth(Globals::premiumLerp, static_cast<float>(ShipGlobals::runPremium), tT);
    const float premium = Globals::premiumLerp;
    Show(kPremiumIG, premiumIGText, RoundedKey(premium), 0, [&] { text_.AppendRounded(premium); });

    Globals::premiumUnsaveLerp =
        Smooth(Globals::premiumUnsaveLerp, static_cast<float>(ShipGlobals::tmpPremium), tT);
    const float premiumUnsave = Globals::premiumUnsaveLerp;
    Show(kPremiumUnsaveIG, premiumUnsaveIGText, RoundedKey(premiumUnsave), 0,
         [&] { text_.Append('+').AppendRounded(premiumUnsave); });

    Globals::scoreLerp = Smooth(Globals::scoreLerp, static_cast<float>(ShipGlobals::runScore), tT);
    const float score = Globals::scoreLerp;
    Show(kCommonIG, commonIGText, RoundedKey(score), 0, [&] { text_.AppendRounded(score); });

    Globals::scoreUnsaveLerp =
        Smooth(Globals::scoreUnsaveLerp, static_cast<float>(ShipGlobals::tmpScore), tT);
    const float scoreUnsave = Globals::scoreUnsaveLerp;
    Show(kCommonUnsaveIG, commonUnsaveIGText, RoundedKey(scoreUnsave), 0,
         [&] { text_.Append('+').AppendRounded(scoreUnsave); });

    const float health = ShipGlobals::health;
    const float maxHealth = ShipGlobals::maxHealth;
    Show(kHealth, healthText, Bits(health), Bits(maxHealth),
         [&] { text_.AppendGeneral(health).Append('/').AppendGeneral(maxHealth); });
    Globals::healthLerp = Smooth(Globals::healthLerp, ShipGlobals::health, tH);
    if (Slider* bar = healtBar.Get())
        bar->SetValue(BarValue(Globals::healthLerp, ShipGlobals::maxHealth, kHealthBarSpan));

    const float shields = ShipGlobals::shields;
    const float maxShield = ShipGlobals::maxShield;
    Show(kShields, shieldsText, Bits(shields), Bits(maxShield),
         [&] { text_.AppendGeneral(shields).Append('/').AppendGeneral(maxShield); });
    Globals::shieldLerp = Smooth(Globals::shieldLerp, ShipGlobals::shields, tH);
    if (Slider* bar = shieldsBar.Get())
        bar->SetValue(BarValue(Globals::shieldLerp, ShipGlobals::maxShield, kShieldBarSpan));

    const float combo = ScoreGlobals::combo;
    Show(kCombo, comboText, Bits(combo), 0, [&] { text_.AppendGeneral(combo).Append('X'); });
    const float speed = GameSpeed::Globals::smoothedSpeed;
    Show(kSpeed, speedText, NumberFormat::FixedKey(speed, 2), 0,
         [&] { text_.AppendFixed(speed, 2).Append(" m/s"); });
    const std::int64_t slow = ShipGlobals::slowdownCount;
    Show(kSlow, slowText, Bits(slow), 0, [&] { text_.AppendInteger(slow); });
}

// --- menu calls ---

void UIDriver::OnGUIKey(const KeyEvent& event) {
    if (event.key != Key::Escape || !event.down)
        return;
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
    if (selected && selected->ActiveInHierarchy())
        return;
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
