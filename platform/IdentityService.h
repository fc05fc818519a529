#pragma once
// The cloud's identity service: a dependency check, a credential made from a Google ID token,
// a sign-in with it that completes later with the service's user (id, e-mail and the ordered
// provider profile entries), and sign-out.
#include <optional>
#include <string>
#include <vector>

#include "platform/GoogleSignIn.h"
#include "platform/Operation.h"

namespace dl {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableMissing,
    UnavailableUpdating,
    UnavailableOther,
};

struct DependencyCheckResult {
    SignInOutcome outcome = SignInOutcome::Failed;
    std::optional<std::string> error;
    DependencyStatus status = DependencyStatus::UnavailableOther;
};

struct Credential {
    std::string provider = "google.com";
    std::string idToken;
    std::optional<std::string> accessToken;
};

// Makes a Google credential; the access token is usually left absent.
[[nodiscard]] inline Credential GoogleCredential(std::string idToken,
                                                 std::optional<std::string> accessToken = {}) {
    return {"google.com", std::move(idToken), std::move(accessToken)};
}

struct ProviderProfile {
    std::string providerId;
    std::optional<std::string> displayName;
    std::optional<std::string> photoUrl;
};

struct IdentityUser {
    std::string userId; // stable for the account
    std::optional<std::string> email;
    std::vector<ProviderProfile> providerData; // in the service's order
};

struct IdentitySignInResult {
    SignInOutcome outcome = SignInOutcome::Failed;
    std::optional<std::string> error; // a short reason; never a token
    std::optional<IdentityUser> user;
    [[nodiscard]] bool Succeeded() const {
        return outcome == SignInOutcome::Completed && !error && user.has_value();
    }
};

class IdentityService {
public:
    virtual ~IdentityService() {
        if (current_ == this)
            current_ = nullptr;
    }

    [[nodiscard]] static IdentityService* Current() { return current_; }
    static void SetCurrent(IdentityService* service) { current_ = service; }

    // Both may throw when the request cannot be started at all.
    [[nodiscard]] virtual Operation<DependencyCheckResult> CheckDependencies() = 0;
    [[nodiscard]] virtual Operation<IdentitySignInResult>
    SignInWithCredential(const Credential& credential) = 0;
    virtual void SignOut() = 0;

private:
    static inline IdentityService* current_ = nullptr;
};

} // namespace dl
