#include "social/RewardAdsButton.h"

#include <algorithm>

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Log.h"
#include "progression/Variables.h"

namespace dl {

void RewardAdsButton::Awake() {
    _adUnitId = Application::IsIPhone() ? _iOsAdUnitId : _androidAdUnitId;
}

void RewardAdsButton::OnDestroy() {
    if (Button* button = _showAdButton.Get())
        button->onClick.RemoveAllListeners();
}

void RewardAdsButton::LoadAd() {
    if (!init)
        return;
    Log("Loading Ad: " + _adUnitId);
    RequestLoad();
}

void RewardAdsButton::RequestLoad() {
    if (Ads* ads = Ads::Current())
        ads->Load(_adUnitId, *this);
}

void RewardAdsButton::ShowAd() {
    if (!init)
        return;
    if (Ads* ads = Ads::Current())
        ads->Show(_adUnitId, *this);
}

void RewardAdsButton::OnAdLoaded(std::string_view unitId) {
    Log("Ad Loaded: " + std::string(unitId));
    if (unitId != _adUnitId)
        return;
    retryDelay_ = kFirstRetrySeconds;
    // Every load reports again; one binding is enough, or one click would show the ad twice.
    Button* button = _showAdButton.Get();
    if (button && clickBinding_ == 0)
        clickBinding_ = button->onClick.AddListener([this] { ShowAd(); });
}

void RewardAdsButton::OnAdFailedToLoad(std::string_view unitId, AdsLoadError error,
                                       std::string_view message) {
    if (!init)
        return;
    Log("Error loading Ad Unit " + std::string(unitId) + ": " + std::string(ToString(error)) +
        " - " + std::string(message));
    // One retry waits at a time; it goes on until a load succeeds.
    if (!retry_.IsDone())
        return;
    const float wait = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2.0f, kMaxRetrySeconds);
    retry_ = StartRoutine(RetryLoad(wait));
}

Routine RewardAdsButton::RetryLoad(float seconds) {
    // Real time: the dead menu freezes the game clock.
    co_await WaitRealSeconds{seconds};
    RequestLoad();
}

void RewardAdsButton::OnShowFailure(std::string_view unitId, AdsShowError error,
                                    std::string_view message) {
    if (!init)
        return;
    Log("Error showing Ad Unit " + std::string(unitId) + ": " + std::string(ToString(error)) +
        " - " + std::string(message));
    RequestLoad();
}

void RewardAdsButton::OnShowStart(std::string_view) {}
void RewardAdsButton::OnShowClick(std::string_view) {}

void RewardAdsButton::OnShowComplete(std::string_view unitId, AdsShowCompletionState state) {
    if (unitId != _adUnitId || state != AdsShowCompletionState::Completed)
        return;
    // The banked earnings of the run, once more; the purse collected since the last
    // checkpoint is not paid.
    Variables::Globals::premiumCurrency += ShipGlobals::runPremium;
    Variables::Globals::commonCurrency += ShipGlobals::runScore;
    Log("I did it:" + std::to_string(ShipGlobals::runPremium) + " " +
        std::to_string(ShipGlobals::runScore));
    // Acts only in the Paused or Dead state: elsewhere the payment stands and the run goes on.
    if (dl::GameFlow* flow = GameFlow.Get())
        flow->StopGame();
    RequestLoad();
}

} // namespace dl
