#pragma once
// An ads service that runs on this machine. Initialisation succeeds or fails as scripted, loads
// take a few frames and can fail, and a showing is a full-screen ad with a countdown that the
// player watches to the end or skips once skipping is offered. Front-ends draw CurrentShowing()
// and turn the player's skip into Skip(); tests script every outcome instead.
//
// Outcomes arrive through the runtime's main-thread queue at least one frame after the request
// (never from inside it), so a listener that asks again from a callback cannot recurse.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/Ads.h"

namespace dl {

class AdsSimulator : public Ads {
public:
    AdsSimulator();
    ~AdsSimulator() override;

    // --- scripting ---
    // The next Initialize fails with this error (then back to succeeding).
    void ScriptInitializationFailure(AdsInitializationError error, std::string message);
    // Frames between a request and its outcome; at least 1.
    void SetLatencyFrames(int frames) { latencyFrames_ = frames < 1 ? 1 : frames; }
    // The next load fails with this error (one script per load, in order).
    void ScriptNextLoadFailure(AdsLoadError error, std::string message);
    // Every load fails with `error` while set: an ads service that is down.
    void FailAllLoads(std::optional<AdsLoadError> error) { failAllLoads_ = error; }
    // The next showing ends by itself with this state, without waiting for the player.
    void ScriptNextShow(AdsShowCompletionState state);
    // The next showing fails with this error instead of starting.
    void ScriptNextShowFailure(AdsShowError error, std::string message);
    // An ad runs `seconds` of real time; skipping is offered after `skippableAfter` seconds.
    void SetAdLength(float seconds, float skippableAfter);

    // --- the ad on screen, for the front-ends ---
    struct Showing {
        std::string unitId;
        float secondsLeft = 0;      // the countdown, in real seconds
        bool skipAvailable = false; // the skip button may be shown and pressed
        bool testAd = false;        // initialised in test mode: label it as a test ad
    };
    // The ad being shown, if any.
    [[nodiscard]] const std::optional<Showing>& CurrentShowing() const { return showing_; }
    // The player presses skip; ignored (false) while skipping is not offered.
    bool Skip();
    // The player taps the ad itself.
    void Click();
    // The showing goes away without the service knowing how (the app closed under it).
    void Abandon();

    // --- for tests ---
    [[nodiscard]] int LoadRequests() const { return loadRequests_; }
    [[nodiscard]] int ShowRequests() const { return showRequests_; }
    [[nodiscard]] bool IsLoaded(const std::string& unitId) const {
        return loaded_.count(unitId) > 0;
    }
    [[nodiscard]] const std::string& GameId() const { return gameId_; }
    [[nodiscard]] bool TestMode() const { return testMode_; }
    [[nodiscard]] bool PerPlacementLoading() const { return perPlacement_; }

    // --- Ads ---
    void Initialize(std::string_view gameId, bool testMode, bool perPlacementLoading,
                    AdsListenerRef<AdsInitializationListener> listener) override;
    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    void Load(std::string_view unitId, AdsListenerRef<AdsLoadListener> listener) override;
    void Show(std::string_view unitId, AdsListenerRef<AdsShowListener> listener) override;

private:
    struct Failure {
        int error;
        std::string message;
    };
    void After(int frames, std::function<void(AdsSimulator&)> work);
    void StartShowing(std::optional<AdsShowCompletionState> scripted);
    void Tick();
    void EndShowing(AdsShowCompletionState state);

    int latencyFrames_ = 2;
    std::optional<Failure> initFailure_;
    std::deque<Failure> loadFailures_;
    std::optional<AdsLoadError> failAllLoads_;
    std::deque<AdsShowCompletionState> showScripts_;
    std::deque<Failure> showFailures_;
    float adSeconds_ = 15;
    float skippableAfter_ = 5;

    bool initialized_ = false;
    std::string gameId_;
    bool testMode_ = false;
    bool perPlacement_ = false;
    std::set<std::string, std::less<>> loaded_;
    std::optional<Showing> showing_;
    float elapsed_ = 0;
    AdsListenerRef<AdsShowListener> showListener_;
    int showSerial_ = 0; // tells a late tick of an ended showing from the current one
    int loadRequests_ = 0;
    int showRequests_ = 0;
    // Routes delayed work to this instance only while it lives.
    std::shared_ptr<AdsSimulator*> self_;
};

} // namespace dl
