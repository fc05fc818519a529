#pragma once
// The service's Tokens over an Ed25519 key kept in a file (created with mode 0600 on first
// start). ID tokens carry the audience of the game's web client id; session tokens carry the
// service's own audience, so neither can stand in for the other.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "server/Tokens.h"

namespace dl::server {

struct TokenConfig {
    std::string issuer = "driftlane-cloud";
    std::string webClientId = "<your client id here>";
    long long idTokenSeconds = 3600;
    long long sessionSeconds = 24 * 3600;
    // During a key rotation: the key signed with until now, still accepted (never used to
    // sign) so that tokens handed out before the rotation stay good until they expire.
    std::filesystem::path previousKeyFile;
};

class ServiceTokens : public Tokens {
public:
    // Loads the key, or creates it when the file is absent; nothing (with the reason) when the
    // file cannot be read or written or holds no key.
    static std::unique_ptr<ServiceTokens> Open(const std::filesystem::path& keyFile,
                                               TokenConfig config, std::string& error);

    std::string IssueIdToken(const Account& account) override;
    std::optional<Identity> VerifyIdToken(const std::string& token, std::string& reason) override;
    std::string IssueSession(const Identity& identity) override;
    std::optional<std::string> VerifySession(const std::string& token,
                                             std::string& reason) override;

    // Seconds since the epoch the tokens are stamped and checked with; tests move it.
    std::function<long long()> now;

    struct Keys;

private:
    ServiceTokens() = default;
    std::shared_ptr<Keys> keys_;
    TokenConfig config_;
    // Sessions already verified, with their user and expiry: a signature check costs tens of
    // microseconds, a lookup well under one, and every database request carries a session.
    struct VerifiedSession {
        std::string uid;
        long long expiresAt;
    };
    std::shared_mutex sessionsMutex_;
    std::unordered_map<std::string, VerifiedSession> sessions_;
};

} // namespace dl::server
