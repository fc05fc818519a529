#include "presentation/UIDriver.h"

#include <algorithm>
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

void UIDriver::Show(const Ref<TextLabel>& label) {
    if (TextLabel* l = label.Get())
        l->SetText(text_.View());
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
    text_.Clear().AppendInteger(VariablesGlobals::premiumCurrency);
    Show(premiumText);
    text_.Clear().AppendInteger(VariablesGlobals::commonCurrency);
    Show(commonText);
}

void UIDriver::RefreshDeadMenu() {
    // A float shown as a decimal integer: truncated toward zero.
    text_.Clear().AppendFixed(std::trunc(ScoreGlobals::combo), 0).Append('X');
    Show(comboTextDead);
    text_.Clear().AppendInteger(ShipGlobals::runScore);
    Show(commonTextDead);
    text_.Clear().AppendInteger(ShipGlobals::runPremium);
    Show(premiumTextDead);
    text_.Clear().Append('+').AppendInteger(ShipGlobals::tmpScore);
    Show(commonUnsaveTextDead);
    text_.Clear().Append('+').AppendInteger(ShipGlobals::tmpPremium);
    Show(premiumUnsaveTextDead);

    const GameFlow* flow = gameFlow.Get();
    if (!flow)
        return;
    const std::int64_t price = flow->GetRespawnPrice();
    text_.Clear().AppendInteger(price);
    Show(resumePriceTextDead);
    if (Button* button = resumeButtonDead.Get())
        button->interactable = VariablesGlobals::premiumCurrency >= price;
}

void UIDriver::RefreshInRun() {
    const float tT = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedText);
    const float tH = SmoothingFraction(UpdateManager::TimeA, Globals::lerpsSpeedHealth);

    Globals::premiumLerp =
        Smooth(Globals::premiumLerp, static_cast<float>(ShipGlobals::runPremium), tT);
    text_.Clear().AppendRounded(Globals::premiumLerp);
    Show(premiumIGText);

    Globals::premiumUnsaveLerp =
        Smooth(Globals::premiumUnsaveLerp, static_cast<float>(ShipGlobals::tmpPremium), tT);
    text_.Clear().Append('+').AppendRounded(Globals::premiumUnsaveLerp);
    Show(premiumUnsaveIGText);

    Globals::scoreLerp = Smooth(Globals::scoreLerp, static_cast<float>(ShipGlobals::runScore), tT);
    text_.Clear().AppendRounded(Globals::scoreLerp);
    Show(commonIGText);

    Globals::scoreUnsaveLerp =
        Smooth(Globals::scoreUnsaveLerp, static_cast<float>(ShipGlobals::tmpScore), tT);
    text_.Clear().Append('+').AppendRounded(Globals::scoreUnsaveLerp);
    Show(commonUnsaveIGText);

    text_.Clear()
        .AppendGeneral(ShipGlobals::health)
        .Append('/')
        .AppendGeneral(ShipGlobals::maxHealth);
    Show(healthText);
    Globals::healthLerp = Smooth(Globals::healthLerp, ShipGlobals::health, tH);
    if (Slider* bar = healtBar.Get())
        bar->SetValue(BarValue(Globals::healthLerp, ShipGlobals::maxHealth, kHealthBarSpan));

    text_.Clear()
        .AppendGeneral(ShipGlobals::shields)
        .Append('/')
        .AppendGeneral(ShipGlobals::maxShield);
    Show(shieldsText);
    Globals::shieldLerp = Smooth(Globals::shieldLerp, ShipGlobals::shields, tH);
    if (Slider* bar = shieldsBar.Get())
        bar->SetValue(BarValue(Globals::shieldLerp, ShipGlobals::maxShield, kShieldBarSpan));

    text_.Clear().AppendGeneral(ScoreGlobals::combo).Append('X');
    Show(comboText);
    text_.Clear().AppendFixed(GameSpeed::Globals::smoothedSpeed, 2).Append(" m/s");
    Show(speedText);
    text_.Clear().AppendInteger(ShipGlobals::slowdownCount);
    Show(slowText);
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
