#pragma once
// The embedded identity service: it trusts ID tokens signed with one public key (the local
// accounts' of this installation) for one audience (the game's web client id), and turns the
// token's subject into a stable user id. A token with a bad signature, for another audience
// or past its expiry is refused, and the reason logged (never the token).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cloudstore/IdToken.h"
#include "platform/IdentityService.h"
#include "services/ServiceFaults.h"

namespace dl {

class EmbeddedIdentity : public IdentityService {
public:
    EmbeddedIdentity(cloudstore::PublicKey trustedKey, std::string issuer, std::string audience);

    // Fault injection, per request kind.
    ServiceFaults dependencyFaults;
    ServiceFaults signInFaults;
    // What the dependency check reports when no fault is injected.
    DependencyStatus dependencyStatus = DependencyStatus::Available;

    // Told the signed-in user id whenever it changes (nothing: signed out); the cloud
    // database's access rule is fed from here.
    std::function<void(const std::optional<std::string>& userId)> onUserChanged;

    [[nodiscard]] const std::optional<IdentityUser>& CurrentUser() const { return user_; }

    // The user id of an account: 28 lowercase hex digits from a hash of issuer and subject, the
    // same on every installation that trusts that issuer.
    [[nodiscard]] static std::string UserIdFor(std::string_view issuer, std::string_view subject);

    [[nodiscard]] Operation<DependencyCheckResult> CheckDependencies() override;
    [[nodiscard]] Operation<IdentitySignInResult>
    SignInWithCredential(const Credential& credential) override;
    void SignOut() override;

private:
    cloudstore::PublicKey key_;
    std::string issuer_;
    std::string audience_;
    std::optional<IdentityUser> user_;
};

} // namespace dl
