/*
 * Plays the part of an ads service by deciding each outcome at the time of the request and
 * delivering it some frames later through the main-thread queue. Initialisation opens the way for
 * loads, a finished load puts its unit into a set, and a showing takes it out again. A showing
 * then advances by one queued tick per frame until it runs out, is skipped or is abandoned, or
 * ends by a script. A serial number ties queued work to the showing it was meant for. Scripted
 * outcomes are used up as requests reach them.
 */
#include "services/AdsSimulator.h"

#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {

AdsSimulator::AdsSimulator() : self_(std::make_shared<AdsSimulator*>(this)) {}

// Queued hops hold only a weak reference and also test for null, so outcomes still waiting are
// dropped instead of reaching a destroyed simulator.
AdsSimulator::~AdsSimulator() {
    *self_ = nullptr;
}

// There is one slot, so a second call replaces the first, while load and show scripts queue up.
// The error is kept as an int so that one Failure type serves three enums; each request casts it
// back to its own.
void AdsSimulator::ScriptInitializationFailure(AdsInitializationError error, std::string message) {
    initFailure_ = Failure{static_cast<int>(error), std::move(message)};
}

void AdsSimulator::ScriptNextLoadFailure(AdsLoadError error, std::string message) {
    loadFailures_.push_back({static_cast<int>(error), std::move(message)});
}

void AdsSimulator::ScriptNextShow(AdsShowCompletionState state) {
    showScripts_.push_back(state);
}

void AdsSimulator::ScriptNextShowFailure(AdsShowError error, std::string message) {
    showFailures_.push_back({static_cast<int>(error), std::move(message)});
}

// Negative values become 0. With (30, 5) skipping is offered from second 5 and the ad ends at
// second 30. Tick reads both values afresh, so a change also affects an ad already on screen.
void AdsSimulator::SetAdLength(float seconds, float skippableAfter) {
    adSeconds_ = seconds > 0 ? seconds : 0;
    skippableAfter_ = skippableAfter > 0 ? skippableAfter : 0;
}

// Counts down by posting itself again: After(3) runs a hop that calls After(2), then one that
// calls After(1), and the third hop does the work. Values below 1 still take one hop.
void AdsSimulator::After(int frames, std::function<void(AdsSimulator&)> work) {
    Runtime* runtime = Runtime::CurrentOrNull();
    if (!runtime) {
        // Delivering here would call the listener from inside its own request.
        Log("Ads: no runtime to deliver an outcome to; dropped");
        return;
    }
    // One hop through the main-thread queue per frame: each hop runs in a later frame.
    std::weak_ptr<AdsSimulator*> weak = self_;
    runtime->Post([weak, frames, work = std::move(work)]() mutable {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        if (frames <= 1)
            work(**self);
        else
            (*self)->After(frames - 1, std::move(work));
    });
}

void AdsSimulator::Initialize(std::string_view gameId, bool testMode, bool perPlacementLoading,
                              AdsListenerRef<AdsInitializationListener> listener) {
    gameId_ = std::string(gameId);
    testMode_ = testMode;
    perPlacement_ = perPlacementLoading;
    std::optional<Failure> failure = std::move(initFailure_);
    // Moving from an optional leaves it engaged, so without the reset the next Initialize would
    // fail too.
    initFailure_.reset();
    if (!failure && gameId_.empty())
        failure = Failure{static_cast<int>(AdsInitializationError::InvalidArgument), "no game id"};
    // The flag changes only when the outcome arrives, so a Load made before that still fails as
    // not initialised. A failed repeat also takes back an earlier success.
    After(latencyFrames_, [listener, failure](AdsSimulator& s) {
        s.initialized_ = !failure;
        AdsInitializationListener* l = listener.Get();
        if (!l)
            return;
        if (failure)
            l->OnInitializationFailed(static_cast<AdsInitializationError>(failure->error),
                                      failure->message);
        else
            l->OnInitializationComplete();
    });
}

// The verdict is fixed at the request. A scripted failure is consumed only if the checks before it
// pass, so it survives loads refused for a missing unit id or by FailAllLoads.
void AdsSimulator::Load(std::string_view unitId, AdsListenerRef<AdsLoadListener> listener) {
    ++loadRequests_;
    std::string unit(unitId);
    std::optional<Failure> failure;
    if (!initialized_)
        failure = Failure{static_cast<int>(AdsLoadError::InitializeFailed), "not initialised"};
    else if (unit.empty())
        failure = Failure{static_cast<int>(AdsLoadError::InvalidArgument), "no ad unit id"};
    else if (failAllLoads_)
        failure = Failure{static_cast<int>(*failAllLoads_), "no ad available"};
    else if (!loadFailures_.empty()) {
        failure = std::move(loadFailures_.front());
        loadFailures_.pop_front();
    }
    // The unit is marked as loaded before the listener is told, so the listener may call Show from
    // its callback. It is marked even if the listener is gone.
    After(latencyFrames_, [listener, failure, unit = std::move(unit)](AdsSimulator& s) {
        if (!failure)
            s.loaded_.insert(unit);
        AdsLoadListener* l = listener.Get();
        if (!l)
            return;
        if (failure)
            l->OnAdFailedToLoad(unit, static_cast<AdsLoadError>(failure->error), failure->message);
        else
            l->OnAdLoaded(unit);
    });
}

// Scripted failures come before the check for a loaded ad, so they work with nothing loaded. A
// refused showing leaves a loaded ad in place for another try.
void AdsSimulator::Show(std::string_view unitId, AdsListenerRef<AdsShowListener> listener) {
    ++showRequests_;
    std::string unit(unitId);
    std::optional<Failure> failure;
    if (!initialized_)
        failure = Failure{static_cast<int>(AdsShowError::NotInitialized), "not initialised"};
    else if (showing_)
        failure = Failure{static_cast<int>(AdsShowError::AlreadyShowing), "an ad is on screen"};
    else if (!showFailures_.empty()) {
        failure = std::move(showFailures_.front());
        showFailures_.pop_front();
    } else if (loaded_.find(unit) == loaded_.end())
        failure = Failure{static_cast<int>(AdsShowError::NotReady), "no ad loaded for " + unit};
    if (failure) {
        After(latencyFrames_, [listener, failure, unit](AdsSimulator&) {
            if (AdsShowListener* l = listener.Get())
                l->OnShowFailure(unit, static_cast<AdsShowError>(failure->error), failure->message);
        });
        return;
    }
    // The loaded ad is used up by showing it.
    loaded_.erase(unit);
    std::optional<AdsShowCompletionState> scripted;
    if (!showScripts_.empty()) {
        scripted = showScripts_.front();
        showScripts_.pop_front();
    }
    // Set at the request rather than at the start, so a second Show during the latency frames is
    // refused as already showing.
    showing_ = Showing{unit, adSeconds_, skippableAfter_ <= 0, testMode_};
    elapsed_ = 0;
    showListener_ = listener;
    ++showSerial_;
    After(latencyFrames_, [scripted](AdsSimulator& s) { s.StartShowing(scripted); });
}

// The ad may have been skipped or abandoned during the latency frames; then there is nothing to
// start.
void AdsSimulator::StartShowing(std::optional<AdsShowCompletionState> scripted) {
    if (!showing_)
        return;
    // Copied, because the listener may end the showing from its callback, which destroys the
    // original string.
    const std::string unit = showing_->unitId;
    if (AdsShowListener* l = showListener_.Get())
        l->OnShowStart(unit);
    const int serial = showSerial_;
    if (scripted) {
        After(1, [serial, state = *scripted](AdsSimulator& s) {
            if (s.showing_ && s.showSerial_ == serial)
                s.EndShowing(state);
        });
        return;
    }
    After(1, [serial](AdsSimulator& s) {
        if (s.showing_ && s.showSerial_ == serial)
            s.Tick();
    });
}

// Needs a showing in progress, which the queued callers check. With 15 and 5 seconds set, 6
// elapsed seconds leave 9 and allow skipping; at 15 or beyond the rest is clamped to 0 and the ad
// completes.
void AdsSimulator::Tick() {
    // Real time: the game is frozen behind the ad (the dead menu), the countdown is not.
    elapsed_ += Runtime::Current().UnscaledDeltaTime();
    showing_->secondsLeft = elapsed_ >= adSeconds_ ? 0 : adSeconds_ - elapsed_;
    showing_->skipAvailable = elapsed_ >= skippableAfter_;
    if (showing_->secondsLeft <= 0) {
        EndShowing(AdsShowCompletionState::Completed);
        return;
    }
    const int serial = showSerial_;
    After(1, [serial](AdsSimulator& s) {
        if (s.showing_ && s.showSerial_ == serial)
            s.Tick();
    });
}

bool AdsSimulator::Skip() {
    if (!showing_ || !showing_->skipAvailable)
        return false;
    EndShowing(AdsShowCompletionState::Skipped);
    return true;
}

void AdsSimulator::Click() {
    if (!showing_)
        return;
    const std::string unit = showing_->unitId;
    const int serial = showSerial_;
    // The serial check drops the click if another showing has begun by the time it is delivered.
    After(1, [unit, serial](AdsSimulator& s) {
        if (s.showSerial_ != serial)
            return;
        if (AdsShowListener* l = s.showListener_.Get())
            l->OnShowClick(unit);
    });
}

void AdsSimulator::Abandon() {
    if (showing_)
        EndShowing(AdsShowCompletionState::Unknown);
}

// Needs a showing in progress; callers test for it first.
void AdsSimulator::EndShowing(AdsShowCompletionState state) {
    const std::string unit = showing_->unitId;
    // Cleared before the completion is queued, so a listener that calls Show from OnShowComplete
    // is not refused as already showing.
    showing_.reset();
    Log("Ads: showing of " + unit + " ended: " + std::string(ToString(state)));
    // The player's press arrives from the front-end's input handling: the listener hears of it
    // in the queue like every other outcome.
    After(1, [listener = showListener_, unit, state](AdsSimulator&) {
        if (AdsShowListener* l = listener.Get())
            l->OnShowComplete(unit, state);
    });
    // Safe to clear only now: the queued completion has taken its own copy.
    showListener_ = {};
}

} // namespace dl
