#pragma once
// Signed ID tokens: compact "header.payload.signature", each part base64url without padding.
// The header names the algorithm (EdDSA, Ed25519 through libsodium); the payload is a flat JSON
// object with the claims below. The local account service signs them; whoever trusts that
// service's public key (the embedded identity service, the cloud server) verifies them. No game
// types here: the cloud server links this file too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dl::cloudstore {

struct IdTokenClaims {
    std::string issuer;       // "iss"
    std::string audience;     // "aud": the web client id the token was issued for
    std::string subject;      // "sub": the account, stable for as long as the account exists
    std::int64_t issuedAt{};  // "iat", Unix seconds
    std::int64_t expiresAt{}; // "exp", Unix seconds; the token is refused from this second on
    std::string email;        // "email"; empty when the account has none
    std::string name;         // "name"
    std::string picture;      // "picture": a URL, empty when there is none

    friend bool operator==(const IdTokenClaims&, const IdTokenClaims&) = default;
};

// Ed25519 key pair. The secret half never leaves the process that signs.
struct SigningKey {
    static constexpr std::size_t kSeedBytes = 32;
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 64> secretKey{};

    // A fresh random key.
    [[nodiscard]] static SigningKey Generate();
    // The key that a stored 32-byte seed stands for; nothing for a seed of another size.
    [[nodiscard]] static std::optional<SigningKey> FromSeed(std::span<const std::uint8_t> seed);
    // The 32-byte seed to store (the secret key is rebuilt from it).
    [[nodiscard]] std::array<std::uint8_t, 32> Seed() const;
};

using PublicKey = std::array<std::uint8_t, 32>;

// Why a token was refused. Stable texts for logs (ToString); never the token itself.
enum class TokenError {
    None,
    Malformed,     // not three base64url parts, not JSON, a claim of the wrong type, too long
    Algorithm,     // a header that does not say EdDSA (no "none", no algorithm swapping)
    BadSignature,  // the signature does not match the key and the signed text
    WrongIssuer,   // issued by someone we do not trust
    WrongAudience, // issued for another web client id
    Expired,       // now is at or after "exp"
};
[[nodiscard]] std::string_view ToString(TokenError error);

// Tokens longer than this are refused unread.
inline constexpr std::size_t kMaxTokenBytes = 8192;

[[nodiscard]] std::string SignIdToken(const IdTokenClaims& claims, const SigningKey& key);

struct VerifyOptions {
    std::string_view audience; // must equal "aud"
    std::string_view issuer;   // must equal "iss"; empty accepts any issuer
    std::int64_t nowUnixSeconds = 0;
};

// Checks, in this order: shape, algorithm, signature, issuer, audience, expiry. On success the
// claims go to `out` (when given) and the result is None; on refusal `out` is untouched.
[[nodiscard]] TokenError VerifyIdToken(std::string_view token, const PublicKey& key,
                                       const VerifyOptions& options, IdTokenClaims* out = nullptr);

// Base64url without padding; decoding refuses padding, white space and bad characters.
[[nodiscard]] std::string Base64UrlEncode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> Base64UrlDecode(std::string_view text);

// A short, non-reversible tag for logs ("3fa9c1d2"): the first bytes of a hash of the text.
[[nodiscard]] std::string LogTag(std::string_view secret);

} // namespace dl::cloudstore
