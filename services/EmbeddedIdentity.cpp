/*
 * Answers dependency checks and sign-ins through operations that complete some frames later, even
 * though the answer itself is worked out during the call. Each request first asks for an injected
 * fault, which replaces the real work when one is set. A sign-in verifies the token, derives the
 * user id from its issuer and subject, stores the user, tells the listener, and then schedules the
 * result. The stored user is the state that sign-in and sign-out share.
 */
#include "services/EmbeddedIdentity.h"

#include <sodium.h>

#include <memory>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace dl {
namespace {

std::int64_t UnixNow() {
    return (clock::UtcNowTicks() - clock::kUnixEpochTicks) / clock::kTicksPerSecond;
}

// The first characters of a user id, enough to tell lines apart in a log.
std::string Prefix(const std::string& userId) {
    return userId.substr(0, 6) + "...";
}

// An empty return means no fault is set and the caller goes on with the real work. ThrowOnStart
// leaves by exception, so the caller gets no operation at all. Error reports Completed with an
// error text, so a Completed outcome alone does not mean success.
template <class Result> std::optional<Result> Injected(const ServiceFaults& faults) {
    switch (faults.kind) {
    case ServiceFaults::Kind::None:
        return std::nullopt;
    case ServiceFaults::Kind::ThrowOnStart:
        throw std::runtime_error("the identity service request could not be started");
    case ServiceFaults::Kind::Failure: {
        Result r;
        r.outcome = SignInOutcome::Failed;
        r.error = "unavailable";
        return r;
    }
    case ServiceFaults::Kind::Error: {
        Result r;
        r.outcome = SignInOutcome::Completed;
        r.error = "internal error";
        return r;
    }
    case ServiceFaults::Kind::Cancellation: {
        Result r;
        r.outcome = SignInOutcome::Cancelled;
        r.error = "cancelled";
        return r;
    }
    }
    return std::nullopt;
}

// The callback holds its own copy of the completer, which keeps the returned operation completable
// after this function returns. The lambda is mutable because it moves the result out when it runs.
template <class Result> Operation<Result> DeliverLater(int frames, Result result) {
    Completer<Result> completer;
    DeliverAfterFrames(frames, [completer, result = std::move(result)]() mutable {
        completer.Complete(std::move(result));
    });
    return completer.GetOperation();
}

} // namespace

EmbeddedIdentity::EmbeddedIdentity(cloudstore::PublicKey trustedKey, std::string issuer,
                                   std::string audience)
    : key_(trustedKey), issuer_(std::move(issuer)), audience_(std::move(audience)) {}

std::string EmbeddedIdentity::UserIdFor(std::string_view issuer, std::string_view subject) {
    std::string input(issuer);
    // The separator keeps different pairs apart: "ab" with "c" and "a" with "bc" would otherwise
    // both hash "abc".
    input.push_back('\n');
    input.append(subject);
    std::array<std::uint8_t, 14> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), nullptr,
                       0);
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (std::uint8_t b : hash) {
        // The high half of the byte comes first, so 0x3f gives "3f" and 14 bytes give 28 digits.
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 15]);
    }
    return id;
}

Operation<DependencyCheckResult> EmbeddedIdentity::CheckDependencies() {
    if (auto injected = Injected<DependencyCheckResult>(dependencyFaults))
        return DeliverLater(dependencyFaults.delayFrames, std::move(*injected));
    return DeliverLater(
        dependencyFaults.delayFrames,
        DependencyCheckResult{SignInOutcome::Completed, std::nullopt, dependencyStatus});
}

Operation<IdentitySignInResult> EmbeddedIdentity::SignInWithCredential(const Credential& c) {
    if (auto injected = Injected<IdentitySignInResult>(signInFaults))
        return DeliverLater(signInFaults.delayFrames, std::move(*injected));
    cloudstore::IdTokenClaims claims;
    // Starts as a refusal, so a credential from another provider is turned down without its token
    // being looked at.
    cloudstore::TokenError refused = cloudstore::TokenError::Malformed;
    if (c.provider == "google.com")
        refused =
            cloudstore::VerifyIdToken(c.idToken, key_, {audience_, issuer_, UnixNow()}, &claims);
    if (refused != cloudstore::TokenError::None) {
        Log("EmbeddedIdentity - sign-in refused: " + std::string(cloudstore::ToString(refused)));
        return DeliverLater(
            signInFaults.delayFrames,
            IdentitySignInResult{SignInOutcome::Completed, "invalid-credential", std::nullopt});
    }
    IdentityUser user;
    user.userId = UserIdFor(claims.issuer, claims.subject);
    if (!claims.email.empty())
        user.email = claims.email;
    ProviderProfile profile{"google.com", std::nullopt, std::nullopt};
    if (!claims.name.empty())
        profile.displayName = claims.name;
    if (!claims.picture.empty())
        profile.photoUrl = claims.picture;
    user.providerData.push_back(std::move(profile));
    // The user is stored and the listener told before the result is scheduled, so both are up to
    // date when the caller sees the sign-in complete.
    user_ = user;
    Log("EmbeddedIdentity - signed in user " + Prefix(user.userId));
    if (onUserChanged)
        onUserChanged(user.userId);
    return DeliverLater(signInFaults.delayFrames,
                        IdentitySignInResult{SignInOutcome::Completed, std::nullopt, user});
}

void EmbeddedIdentity::SignOut() {
    if (!user_)
        return;
    // Cleared before the call, so a listener that reads CurrentUser() already finds nobody signed
    // in.
    user_.reset();
    if (onUserChanged)
        onUserChanged(std::nullopt);
}

} // namespace dl
