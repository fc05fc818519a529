/*
 * Turns the ad enums into their names and holds the process's current Ads pointer. Each ToString
 * returns string literals, so the views stay valid for the whole program. SetCurrent stores the
 * pointer without deleting the one it replaces, and an Ads destroyed while current clears it, so
 * Current then returns null.
 */
#include "platform/Ads.h"

namespace dl {
namespace {
Ads* g_ads = nullptr;
} // namespace

std::string_view ToString(AdsInitializationError error) {
    switch (error) {
    case AdsInitializationError::InternalError:
        return "InternalError";
    case AdsInitializationError::InvalidArgument:
        return "InvalidArgument";
    case AdsInitializationError::AdBlockerDetected:
        return "AdBlockerDetected";
    // Unknown shares the final return with any value outside the enum, such as one cast from an
    // integer. With no default label, a compiler can warn when a new enumerator has no case.
    case AdsInitializationError::Unknown:
        break;
    }
    return "Unknown";
}

std::string_view ToString(AdsLoadError error) {
    switch (error) {
    case AdsLoadError::InitializeFailed:
        return "InitializeFailed";
    case AdsLoadError::InternalError:
        return "InternalError";
    case AdsLoadError::InvalidArgument:
        return "InvalidArgument";
    case AdsLoadError::NoFill:
        return "NoFill";
    case AdsLoadError::Timeout:
        return "Timeout";
    case AdsLoadError::Unknown:
        break;
    }
    return "Unknown";
}

std::string_view ToString(AdsShowError error) {
    switch (error) {
    case AdsShowError::NotInitialized:
        return "NotInitialized";
    case AdsShowError::NotReady:
        return "NotReady";
    case AdsShowError::VideoPlayerError:
        return "VideoPlayerError";
    case AdsShowError::InvalidArgument:
        return "InvalidArgument";
    case AdsShowError::NoConnection:
        return "NoConnection";
    case AdsShowError::AlreadyShowing:
        return "AlreadyShowing";
    case AdsShowError::InternalError:
        return "InternalError";
    case AdsShowError::Unknown:
        break;
    }
    return "Unknown";
}

std::string_view ToString(AdsShowCompletionState state) {
    switch (state) {
    case AdsShowCompletionState::Skipped:
        return "Skipped";
    case AdsShowCompletionState::Completed:
        return "Completed";
    case AdsShowCompletionState::Unknown:
        break;
    }
    return "Unknown";
}

Ads::~Ads() {
    // Only the current object clears the pointer: if B has replaced A, destroying A leaves B in
    // place.
    if (g_ads == this)
        g_ads = nullptr;
}

Ads* Ads::Current() {
    return g_ads;
}
void Ads::SetCurrent(Ads* ads) {
    g_ads = ads;
}

} // namespace dl
