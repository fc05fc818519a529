/*
 * Builds and checks signed tokens, with libsodium doing the cryptography and nlohmann the JSON.
 * Signing dumps a header and a payload, encodes both and signs the encoded text, joined by a dot.
 * Verifying cuts a token at its dots and checks the signature over that same text as received,
 * before it decodes the payload, so the JSON never has to be written out again identically.
 * Refused input comes back as a value, a TokenError or an empty optional, while a failed libsodium
 * start ends the process.
 */
#include "cloudstore/IdToken.h"

#include <algorithm>

#include <sodium.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace dl::cloudstore {
namespace {

void EnsureSodium() {
    // sodium_init is safe to call from several threads and more than once.
    if (sodium_init() < 0)
        std::abort(); // no secure random source: nothing in here can work
}

// This cast and the next borrow their argument's storage, so the result must not outlive it.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads the claim `key` into `out` when present; false when present with the wrong type.
bool ReadString(const nlohmann::json& j, const char* key, std::string& out, bool required) {
    const auto it = j.find(key);
    // An absent optional claim leaves `out` as it was. A JSON null counts as present and fails the
    // string test below.
    if (it == j.end())
        return !required;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}
bool ReadSeconds(const nlohmann::json& j, const char* key, std::int64_t& out) {
    const auto it = j.find(key);
    // Numbers written as floats are refused even when whole: 100 passes, 1e2 does not.
    if (it == j.end() || !it->is_number_integer())
        return false;
    out = it->get<std::int64_t>();
    return true;
}

std::optional<nlohmann::json> ParseObject(std::string_view part) {
    const auto bytes = Base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value. Valid JSON of another kind,
    // such as [], is turned away by the object test.
    auto j = nlohmann::json::parse(AsText(*bytes), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

} // namespace

SigningKey SigningKey::Generate() {
    EnsureSodium();
    SigningKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secretKey.data());
    return key;
}

std::optional<SigningKey> SigningKey::FromSeed(std::span<const std::uint8_t> seed) {
    // The size is checked first because libsodium reads the seed through a bare pointer and cannot
    // tell its length.
    if (seed.size() != crypto_sign_SEEDBYTES)
        return std::nullopt;
    EnsureSodium();
    SigningKey key;
    crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed.data());
    return key;
}

std::array<std::uint8_t, 32> SigningKey::Seed() const {
    std::array<std::uint8_t, 32> seed{};
    // An Ed25519 secret key in libsodium is the 32-byte seed followed by the 32-byte public key,
    // so this copies its first half.
    crypto_sign_ed25519_sk_to_seed(seed.data(), secretKey.data());
    return seed;
}

std::string_view ToString(TokenError error) {
    switch (error) {
    case TokenError::None:
        return "valid";
    case TokenError::Malformed:
        return "malformed token";
    case TokenError::Algorithm:
        return "unsupported algorithm";
    case TokenError::BadSignature:
        return "bad signature";
    case TokenError::WrongIssuer:
        return "wrong issuer";
    case TokenError::WrongAudience:
        return "wrong audience";
    case TokenError::Expired:
        return "expired";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new one is not handled.
    return "unknown";
}

std::string Base64UrlEncode(std::span<const std::uint8_t> bytes) {
    EnsureSodium();
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length counts a terminating zero: a 64-byte signature needs 87 places, 86 of them
    // letters. Empty input needs 1 and ends as an empty string.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64UrlDecode(std::string_view text) {
    // libsodium's decoder reads some bytes above 0x7f as alphabet letters (0xe5 as '_'), which
    // would let two different texts stand for one signature: only the alphabet itself passes.
    const bool alphabet = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    if (!alphabet)
        return std::nullopt;
    EnsureSodium();
    // Room for the decoded bytes and a little over: 86 letters give 64 + 3 = 67 places for 64
    // bytes. The extra also keeps the buffer non-empty for empty text.
    std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder reports where it stopped instead of failing on what is
    // left, so the end is compared here. It also refuses leftover bits that are not zero, as in
    // "AB", which keeps one text per byte sequence.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string SignIdToken(const IdTokenClaims& c, const SigningKey& key) {
    nlohmann::json header = {{"alg", "EdDSA"}, {"typ", "JWT"}};
    nlohmann::json payload = {{"iss", c.issuer},
                              {"aud", c.audience},
                              {"sub", c.subject},
                              {"iat", c.issuedAt},
                              {"exp", c.expiresAt}};
    // Empty optional claims are left out, and the verifier reads a missing one back as empty. The
    // subject gets no such check here, but a token signed with an empty one is refused as
    // Malformed.
    if (!c.email.empty())
        payload["email"] = c.email;
    if (!c.name.empty())
        payload["name"] = c.name;
    if (!c.picture.empty())
        payload["picture"] = c.picture;
    const auto dump = [](const nlohmann::json& j) {
        // Ill-formed UTF-8 in a claim is replaced instead of making dump() throw, so such a claim
        // reads back changed.
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // The dumped strings are temporaries; the spans over them hold until this statement ends.
    // Encoding also starts libsodium before the signing call below.
    std::string signedPart =
        Base64UrlEncode(AsBytes(dump(header))) + "." + Base64UrlEncode(AsBytes(dump(payload)));
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, AsBytes(signedPart).data(), signedPart.size(),
                         key.secretKey.data());
    return signedPart + "." + Base64UrlEncode(signature);
}

TokenError VerifyIdToken(std::string_view token, const PublicKey& key, const VerifyOptions& options,
                         IdTokenClaims* out) {
    if (token.empty() || token.size() > kMaxTokenBytes)
        return TokenError::Malformed;
    const std::size_t first = token.find('.');
    // With no first dot, `second` is npos as well, so the next test covers both. For "aa.bb.cc"
    // the dots are at 2 and 5: header "aa", payload "bb", signed text "aa.bb", signature from 6
    // on.
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return TokenError::Malformed;
    const std::string_view headerPart = token.substr(0, first);
    const std::string_view payloadPart = token.substr(first + 1, second - first - 1);
    const std::string_view signedPart = token.substr(0, second);

    const auto header = ParseObject(headerPart);
    if (!header)
        return TokenError::Malformed;
    const auto alg = header->find("alg");
    if (alg == header->end() || !alg->is_string() || alg->get<std::string>() != "EdDSA")
        return TokenError::Algorithm;

    // A signature part that does not decode is BadSignature, not Malformed. The size test must
    // come before the verify call, which reads 64 bytes through a bare pointer.
    const auto signature = Base64UrlDecode(token.substr(second + 1));
    if (!signature || signature->size() != crypto_sign_BYTES)
        return TokenError::BadSignature;
    EnsureSodium();
    if (crypto_sign_verify_detached(signature->data(), AsBytes(signedPart).data(),
                                    signedPart.size(), key.data()) != 0)
        return TokenError::BadSignature;

    // Only a signed payload is read as claims.
    const auto payload = ParseObject(payloadPart);
    if (!payload)
        return TokenError::Malformed;
    IdTokenClaims claims;
    // The chain stops at the first claim that fails. It fills a local, so a refusal here or below
    // leaves the caller's `out` alone.
    if (!ReadString(*payload, "iss", claims.issuer, true) ||
        !ReadString(*payload, "aud", claims.audience, true) ||
        !ReadString(*payload, "sub", claims.subject, true) || claims.subject.empty() ||
        !ReadSeconds(*payload, "iat", claims.issuedAt) ||
        !ReadSeconds(*payload, "exp", claims.expiresAt) ||
        !ReadString(*payload, "email", claims.email, false) ||
        !ReadString(*payload, "name", claims.name, false) ||
        !ReadString(*payload, "picture", claims.picture, false))
        return TokenError::Malformed;
    if (!options.issuer.empty() && claims.issuer != options.issuer)
        return TokenError::WrongIssuer;
    // Unlike the issuer, an empty expected audience is no wildcard: it matches an empty "aud" and
    // nothing else.
    if (claims.audience != options.audience)
        return TokenError::WrongAudience;
    // There is no leeway: with "exp" 1000, a token passes at 999 and is refused at 1000.
    if (options.nowUnixSeconds >= claims.expiresAt)
        return TokenError::Expired;
    if (out)
        *out = std::move(claims);
    return TokenError::None;
}

// Equal texts give equal tags, so log lines can be matched up; at 32 bits, different texts can
// share one.
std::string LogTag(std::string_view secret) {
    EnsureSodium();
    std::array<std::uint8_t, 4> hash{};
    crypto_generichash(hash.data(), hash.size(), AsBytes(secret).data(), secret.size(), nullptr, 0);
    static constexpr char hex[] = "0123456789abcdef";
    std::string tag;
    for (std::uint8_t b : hash) {
        // High half first: 0x3f becomes "3f", and four bytes make eight characters.
        tag.push_back(hex[b >> 4]);
        tag.push_back(hex[b & 15]);
    }
    return tag;
}

} // namespace dl::cloudstore
