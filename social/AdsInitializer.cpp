/*
 * Picks the platform's game id and starts the ads service with this object as listener; the
 * callbacks set the button's init flag and, on success, ask it to load an ad.
 */
#include "social/AdsInitializer.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "social/RewardAdsButton.h"

namespace dl {

void AdsInitializer::InitializeAds() {
    _gameId = Application::IsIPhone() ? _iOsGameId : _androidGameId;
    Ads* ads = Ads::Current();
    // With no service nothing is started here, and the button's init keeps its value.
    if (!ads) {
        Log("Ads: no ads service");
        return;
    }
    ads->Initialize(_gameId, _testMode, _enablePerPlacementMode, *this);
}

void AdsInitializer::OnInitializationComplete() {
    Log("Ads initialization complete.");
    // With no button set, success is only logged.
    if (RewardAdsButton* button = rewardAdsButton.Get()) {
        button->init = true;
        button->LoadAd();
    }
}

void AdsInitializer::OnInitializationFailed(AdsInitializationError error,
                                            std::string_view message) {
    Log("Yeah, ads Failed to init!");
    Log(std::string(ToString(error)) + " - " + std::string(message));
    if (RewardAdsButton* button = rewardAdsButton.Get())
        button->init = false;
}

} // namespace dl
