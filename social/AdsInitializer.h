#pragma once
// Starts the ads service once, at creation, with the game id of the platform the game runs on,
// and tells the rewarded ad button whether advertisements are available.
#include <string>
#include <string_view>

#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class RewardAdsButton;

class AdsInitializer : public Component, public AdsInitializationListener {
public:
    // --- configured in the scene (set before creation: creation initialises) ---
    std::string _androidGameId;
    std::string _iOsGameId;
    bool _testMode = true;
    bool _enablePerPlacementMode = true;
    Ref<RewardAdsButton> rewardAdsButton;

    // The game id in use: the iOS one on iPhone, the Android one everywhere else.
    std::string _gameId;

    void InitializeAds();

    void OnInitializationComplete() override;
    // No retry: advertisements stay off until the game is started again.
    void OnInitializationFailed(AdsInitializationError error, std::string_view message) override;

protected:
    void Awake() override { InitializeAds(); }
};

} // namespace dl
