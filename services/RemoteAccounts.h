#pragma once
// Google sign-in's stand-in when the game talks to a driftlane-cloud service: accounts with an
// e-mail and a password kept by the service, which hands out the ID token. An interactive
// sign-in waits until the account screen calls SignUp or SignInWithPassword (or Cancel); a
// refused attempt leaves it waiting, with the service's reason in LastError. A silent sign-in
// reuses the last ID token while it is valid. The password is sent once, over the service's
// connection, and never stored.
#include <memory>
#include <optional>
#include <string>

#include "platform/GoogleSignIn.h"
#include "platform/PasswordSignIn.h"
#include "services/HttpJsonClient.h"
#include "services/HttpWorker.h"

namespace dl {

class Runtime;

class RemoteAccounts : public GoogleSignIn, public PasswordSignIn {
public:
    RemoteAccounts(Runtime& runtime, std::string baseUrl);
    ~RemoteAccounts() override { *self_ = nullptr; }
    RemoteAccounts(const RemoteAccounts&) = delete;
    RemoteAccounts& operator=(const RemoteAccounts&) = delete;

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    [[nodiscard]] GoogleSignInConfiguration& Configuration() override { return configuration_; }
    [[nodiscard]] Operation<GoogleSignInResult> SignIn() override;
    [[nodiscard]] Operation<GoogleSignInResult> SignInSilently() override;
    void SignOut() override;

    // True while an interactive sign-in waits for the player's e-mail and password.
    [[nodiscard]] bool ChoicePending() const override { return pending_.has_value(); }
    [[nodiscard]] bool Busy() const override { return busy_; }
    // Creates the account, then signs in with it. A success completes the pending sign-in; a
    // refusal leaves it waiting. Without a pending sign-in the account is still made and
    // signed in to (for the next silent sign-in).
    void SignUp(const std::string& displayName, const std::string& email,
                const std::string& password) override;
    void SignInWithPassword(const std::string& email, const std::string& password) override;
    void Cancel() override;

    // The service's reason for the last refusal ("wrong e-mail or password"), for the screen.
    [[nodiscard]] const std::string& LastError() const override { return lastError_; }

private:
    // Sends the account requests on the worker and answers in a later frame.
    void Send(std::optional<HttpJsonRequest> create, HttpJsonRequest signIn, std::string email);
    void Answer(GoogleSignInResult result);
    void Finish(GoogleSignInResult result);

    Runtime& runtime_;
    std::string baseUrl_;
    GoogleSignInConfiguration configuration_;
    std::optional<Completer<GoogleSignInResult>> pending_;
    std::optional<GoogleSignInUser> lastUser_;
    std::string lastError_;
    bool busy_ = false;
    bool dropAnswer_ = false; // cancelled while busy: the answer on its way is not wanted
    // Answers posted by the worker check it, so none reaches an object that has gone.
    std::shared_ptr<RemoteAccounts*> self_ = std::make_shared<RemoteAccounts*>(this);
    HttpWorker worker_;
};

} // namespace dl
