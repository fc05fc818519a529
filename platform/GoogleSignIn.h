#pragma once
// The platform's Google account sign-in: a configuration installed as the current one, an
// interactive and a silent sign-in that complete later with the signed-in account (of which
// the game reads only the ID token), and sign-out.
#include <optional>
#include <string>
#include <vector>

#include "platform/Operation.h"

namespace dl {

struct GoogleSignInConfiguration {
    std::string webClientId; // the audience the ID token is issued for
    bool requestEmail = false;
    bool requestIdToken = false;
    bool requestAuthCode = false; // a server auth code
    bool forceTokenRefresh = false;
    bool requestProfile = false; // a separate profile request
    bool hidePopups = false;
    std::string accountName; // a preset account; empty: none
    std::vector<std::string> additionalScopes;
    bool useGameSignIn = false; // game-services sign-in

    friend bool operator==(const GoogleSignInConfiguration&,
                           const GoogleSignInConfiguration&) = default;
};

// How a request of a sign-in service ended. Completed may still carry an error.
enum class SignInOutcome { Completed, Failed, Cancelled };

struct GoogleSignInUser {
    std::optional<std::string> idToken; // present when the configuration asked for one
    std::optional<std::string> email;
    std::optional<std::string> displayName;
};

struct GoogleSignInResult {
    SignInOutcome outcome = SignInOutcome::Failed;
    std::optional<std::string> error; // a short reason for the log; never a token
    std::optional<GoogleSignInUser> user;
    // Completed, without an error, with a user.
    [[nodiscard]] bool Succeeded() const {
        return outcome == SignInOutcome::Completed && !error && user.has_value();
    }
};

class GoogleSignIn {
public:
    virtual ~GoogleSignIn() {
        if (current_ == this)
            current_ = nullptr;
    }

    // The sign-in the game talks to, or nullptr when there is none.
    [[nodiscard]] static GoogleSignIn* Current() { return current_; }
    static void SetCurrent(GoogleSignIn* service) { current_ = service; }

    // Installs `configuration` as the current one. May throw when the platform refuses it.
    virtual void SetConfiguration(const GoogleSignInConfiguration& configuration) = 0;
    // The current configuration, to read or adjust before a sign-in.
    [[nodiscard]] virtual GoogleSignInConfiguration& Configuration() = 0;

    // Both may throw when the request cannot be started at all.
    [[nodiscard]] virtual Operation<GoogleSignInResult> SignIn() = 0;
    [[nodiscard]] virtual Operation<GoogleSignInResult> SignInSilently() = 0;
    virtual void SignOut() = 0;

private:
    static inline GoogleSignIn* current_ = nullptr;
};

} // namespace dl
