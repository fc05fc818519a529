#pragma once
// Google sign-in's stand-in when the game talks to a driftlane-cloud service: accounts with an
// e-mail and a password kept by the service, which hands out the ID token. An interactive
// sign-in waits until the account screen calls SignUp or SignInWithPassword (or Cancel); a
// silent sign-in reuses the last ID token while it is valid. The password is sent once, over
// the service's connection, and never stored.
#include <optional>
#include <string>

#include "platform/GoogleSignIn.h"
#include "services/HttpWorker.h"

namespace dl {

class Runtime;

class RemoteAccounts : public GoogleSignIn {
public:
    RemoteAccounts(Runtime& runtime, std::string baseUrl);

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    [[nodiscard]] GoogleSignInConfiguration& Configuration() override { return configuration_; }
    [[nodiscard]] Operation<GoogleSignInResult> SignIn() override;
    [[nodiscard]] Operation<GoogleSignInResult> SignInSilently() override;
    void SignOut() override;

    // True while an interactive sign-in waits for the player's e-mail and password.
    [[nodiscard]] bool ChoicePending() const { return pending_.has_value(); }
    // Creates the account, then signs in with it; the pending sign-in completes either way.
    // Without a pending sign-in, one is started (its outcome is dropped).
    void SignUp(const std::string& displayName, const std::string& email,
                const std::string& password);
    void SignInWithPassword(const std::string& email, const std::string& password);
    void Cancel();

    // The service's reason for the last refusal ("wrong e-mail or password"), for the screen.
    [[nodiscard]] const std::string& LastError() const { return lastError_; }

private:
    void Finish(GoogleSignInResult result);

    Runtime& runtime_;
    std::string baseUrl_;
    GoogleSignInConfiguration configuration_;
    std::optional<Completer<GoogleSignInResult>> pending_;
    std::optional<GoogleSignInUser> lastUser_;
    std::string lastError_;
    HttpWorker worker_;
};

} // namespace dl
