#pragma once
// Rewarded video advertisements: the ads service is initialised once with the game id, then ad
// units are loaded and shown by their unit ids. Every outcome reaches a listener later, through
// the runtime's main-thread queue, and never from inside the call that asked for it: a listener
// that asks again from its callback (a retry after a failed load) waits for a later frame.
//
// Listeners are held by checked reference: one destroyed before its outcome arrives is skipped.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Ref.h"

namespace dl {

enum class AdsInitializationError { Unknown, InternalError, InvalidArgument, AdBlockerDetected };
enum class AdsLoadError {
    Unknown,
    InitializeFailed,
    InternalError,
    InvalidArgument,
    NoFill,
    Timeout
};
enum class AdsShowError {
    Unknown,
    NotInitialized,
    NotReady,
    VideoPlayerError,
    InvalidArgument,
    NoConnection,
    AlreadyShowing,
    InternalError,
};
// How a showing ended: watched to the end, skipped, or closed in a way the service cannot tell.
enum class AdsShowCompletionState { Skipped, Completed, Unknown };

// The names the log uses ("NoFill", "Completed", ...).
[[nodiscard]] std::string_view ToString(AdsInitializationError error);
[[nodiscard]] std::string_view ToString(AdsLoadError error);
[[nodiscard]] std::string_view ToString(AdsShowError error);
[[nodiscard]] std::string_view ToString(AdsShowCompletionState state);

class AdsInitializationListener {
public:
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(AdsInitializationError error, std::string_view message) = 0;

protected:
    ~AdsInitializationListener() = default;
};

class AdsLoadListener {
public:
    virtual void OnAdLoaded(std::string_view unitId) = 0;
    virtual void OnAdFailedToLoad(std::string_view unitId, AdsLoadError error,
                                  std::string_view message) = 0;

protected:
    ~AdsLoadListener() = default;
};

class AdsShowListener {
public:
    virtual void OnShowFailure(std::string_view unitId, AdsShowError error,
                               std::string_view message) = 0;
    virtual void OnShowStart(std::string_view unitId) = 0;
    virtual void OnShowClick(std::string_view unitId) = 0;
    virtual void OnShowComplete(std::string_view unitId, AdsShowCompletionState state) = 0;

protected:
    ~AdsShowListener() = default;
};

// A listener held by the service until its outcome: reads as absent once the engine object that
// implements it (a component) has been destroyed.
template <class L> class AdsListenerRef {
public:
    AdsListenerRef() = default;
    template <class T>
    requires(std::is_base_of_v<L, T>&& std::is_base_of_v<Object, T>) AdsListenerRef(T& listener)
        : listener_(&listener), anchor_(listener.AnchorPtr()) {}

    [[nodiscard]] L* Get() const { return anchor_ && anchor_->alive ? listener_ : nullptr; }

private:
    L* listener_ = nullptr;
    std::shared_ptr<detail::Anchor> anchor_;
};

class Ads {
public:
    virtual ~Ads();

    // The ads service the game talks to, or nullptr when there is none.
    [[nodiscard]] static Ads* Current();
    static void SetCurrent(Ads* ads);

    // Starts the service for `gameId`. `testMode` serves test ads only; `perPlacementLoading`
    // loads a unit only when asked to. The listener hears complete or failed.
    virtual void Initialize(std::string_view gameId, bool testMode, bool perPlacementLoading,
                            AdsListenerRef<AdsInitializationListener> listener) = 0;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    // Fetches an ad for the unit; the listener hears loaded or failed to load.
    virtual void Load(std::string_view unitId, AdsListenerRef<AdsLoadListener> listener) = 0;
    // Shows the unit's loaded ad full screen (a shown ad is used up: load again for the next).
    // The listener hears start, then complete with how it ended, or a show failure.
    virtual void Show(std::string_view unitId, AdsListenerRef<AdsShowListener> listener) = 0;
};

} // namespace dl
