#pragma once
// The rewarded ad of the dead menu: loads the ad unit, binds its button to showing it once the
// unit is loaded, and pays the run's banked earnings a second time when the player has watched
// the ad to the end (then ends the run and loads the next ad).
//
// A failed load is retried without limit, but never at once: the wait starts at
// kFirstRetrySeconds of real time and doubles with each failure in a row up to
// kMaxRetrySeconds, so an ads service that is down costs next to nothing per frame.
#include <string>
#include <string_view>

#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace dl {

class Button;
class GameFlow;

class RewardAdsButton : public Component, public AdsLoadListener, public AdsShowListener {
public:
    static constexpr float kFirstRetrySeconds = 1.0f;
    static constexpr float kMaxRetrySeconds = 60.0f;

    // --- configured in the scene ---
    Ref<dl::GameFlow> GameFlow; // stopped after a completed showing
    Ref<Button> _showAdButton;
    std::string _androidAdUnitId = "Rewarded_Android";
    std::string _iOsAdUnitId = "Rewarded_iOS";

    // Set by the AdsInitializer: the ads service is up and the unit may be loaded and shown.
    bool init = false;
    // The ad unit in use, chosen at creation: the iOS one on iPhone, the Android one elsewhere.
    std::string _adUnitId;

    void LoadAd();
    void ShowAd();

    // The wait before the next retry of a failed load, in real seconds.
    [[nodiscard]] float RetryDelay() const { return retryDelay_; }

    void OnAdLoaded(std::string_view unitId) override;
    void OnAdFailedToLoad(std::string_view unitId, AdsLoadError error,
                          std::string_view message) override;
    void OnShowFailure(std::string_view unitId, AdsShowError error,
                       std::string_view message) override;
    void OnShowStart(std::string_view unitId) override;
    void OnShowClick(std::string_view unitId) override;
    void OnShowComplete(std::string_view unitId, AdsShowCompletionState state) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Asks the service for the unit, without the log line or the init check of LoadAd.
    void RequestLoad();
    Routine RetryLoad(float seconds);

    int clickBinding_ = 0; // 0: ShowAd not bound yet
    float retryDelay_ = kFirstRetrySeconds;
    RoutineHandle retry_;
};

} // namespace dl
