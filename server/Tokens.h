#pragma once
// The service's signed tokens: ID tokens handed out at account sign-in (the same compact form
// the game's local accounts issue, so the identity exchange checks both alike) and session
// tokens that authorise database requests. Both are stateless, signed with the service's
// Ed25519 key: instances that share the key share the sessions.
#include <cstdint>
#include <optional>
#include <string>

#include "server/Backend.h"

namespace dl::server {

struct Identity {
    std::string uid;
    std::string email;
    std::string displayName;
    std::string photoUrl;
};

class Tokens {
public:
    virtual ~Tokens() = default;
    [[nodiscard]] virtual std::string IssueIdToken(const Account& account) = 0;
    // The identity in a valid ID token (signature, expiry, audience); nothing with the reason.
    [[nodiscard]] virtual std::optional<Identity> VerifyIdToken(const std::string& token,
                                                                std::string& reason) = 0;
    [[nodiscard]] virtual std::string IssueSession(const Identity& identity) = 0;
    // The user id a valid session token was issued to.
    [[nodiscard]] virtual std::optional<std::string> VerifySession(const std::string& token,
                                                                   std::string& reason) = 0;
};

} // namespace dl::server
