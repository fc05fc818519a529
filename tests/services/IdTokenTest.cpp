// Signed ID tokens: what verifies, and why everything else is refused.
#include "cloudstore/IdToken.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>

namespace dl::cloudstore {
namespace {

// Checks how ID tokens are signed and verified, with the time pinned to one constant so that
// expiry can be tested to the second. A helper supplies good claims; tests alter a copy, sign it
// with a fresh key and compare the TokenError that VerifyIdToken returns. Tokens that SignIdToken
// would not make are spliced together from signed ones at the dots, or built by signing arbitrary
// payload text with libsodium directly. The last tests cover the Base64url decoder and the short
// log tag.
constexpr std::int64_t kNow = 1714979289;

// Issued ten seconds before kNow and expiring an hour after it, so a check at kNow falls inside
// the lifetime.
IdTokenClaims Claims() {
    return {"driftlane-local-accounts",
            "client-123",
            "acct-7f",
            kNow - 10,
            kNow + 3600,
            "ada@driftlane.local",
            "Ada",
            "https://pics.example/ada.png"};
}

// Returns a view that owns nothing: given a temporary string, it is valid only until the end of
// the full expression that made it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(IdToken, SignedClaimsVerifyAndReadBack) {
    const SigningKey key = SigningKey::Generate();
    const std::string token = SignIdToken(Claims(), key);
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    // Base64url uses '-' and '_' for '+' and '/', and the parts carry no '=' padding.
    EXPECT_EQ(token.find_first_of("+/= "), std::string::npos);
    IdTokenClaims read;
    ASSERT_EQ(VerifyIdToken(token, key.publicKey, {"client-123", "driftlane-local-accounts", kNow},
                            &read),
              TokenError::None);
    EXPECT_EQ(read, Claims());
}

TEST(IdToken, KeyRebuiltFromItsSeedVerifiesTheSameTokens) {
    const SigningKey key = SigningKey::Generate();
    const auto seed = key.Seed();
    const auto again = SigningKey::FromSeed(seed);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->publicKey, key.publicKey);
    // Signing with the rebuilt key and verifying with the first one's public half shows that the
    // seed alone restores the pair.
    EXPECT_EQ(VerifyIdToken(SignIdToken(Claims(), *again), key.publicKey, {"client-123", "", kNow}),
              TokenError::None);
    // An Ed25519 seed has 32 bytes; one byte fewer gives no key.
    EXPECT_FALSE(SigningKey::FromSeed(std::span(seed).first(31)));
}

TEST(IdToken, RefusalsNameTheirReason) {
    const SigningKey key = SigningKey::Generate();
    const SigningKey other = SigningKey::Generate();
    const std::string good = SignIdToken(Claims(), key);
    IdTokenClaims wrongAud = Claims();
    wrongAud.audience = "someone-else";
    IdTokenClaims wrongIss = Claims();
    wrongIss.issuer = "evil";
    IdTokenClaims admin = Claims();
    admin.subject = "acct-admin";
    const std::string forged = SignIdToken(admin, other);
    // The text between the first and last dot: the payload part alone, still encoded.
    const std::string forgedPayload =
        forged.substr(forged.find('.') + 1, forged.rfind('.') - forged.find('.') - 1);
    const std::string noneHeader = Base64UrlEncode(Bytes(R"({"alg":"none","typ":"JWT"})"));
    // The substr keeps the first dot and the payload but not the second dot, so the added "."
    // closes the payload and leaves an empty signature part.
    const std::string unsignedToken =
        noneHeader + good.substr(good.find('.'), good.rfind('.') - good.find('.')) + ".";

    struct Case {
        const char* what;
        std::string token;
        std::int64_t now;
        TokenError expected;
    };
    // The expected errors also fix the order of checks: "alg none" must report the algorithm, not
    // its missing signature. A bad signature part gives BadSignature, while a header that does not
    // decode gives Malformed. Cutting 4 characters leaves 82 of the 86 that encode a 64-byte
    // signature, too few for a whole one.
    const Case cases[] = {
        {"signed by another key", SignIdToken(Claims(), other), kNow, TokenError::BadSignature},
        {"payload changed after signing",
         good.substr(0, good.find('.') + 1) + forgedPayload + good.substr(good.rfind('.')), kNow,
         TokenError::BadSignature},
        {"signature cut short", good.substr(0, good.size() - 4), kNow, TokenError::BadSignature},
        {"issued for another client", SignIdToken(wrongAud, key), kNow, TokenError::WrongAudience},
        {"issued by someone else", SignIdToken(wrongIss, key), kNow, TokenError::WrongIssuer},
        {"at the expiry second", good, kNow + 3600, TokenError::Expired},
        {"long expired", good, kNow + 86400, TokenError::Expired},
        {"alg none", unsignedToken, kNow, TokenError::Algorithm},
        {"two parts", good.substr(0, good.rfind('.')), kNow, TokenError::Malformed},
        {"four parts", good + ".x", kNow, TokenError::Malformed},
        {"padding in a part", good + "=", kNow, TokenError::BadSignature},
        {"not base64", "@@@." + good.substr(good.find('.') + 1), kNow, TokenError::Malformed},
        {"empty", "", kNow, TokenError::Malformed},
        {"far too long", std::string(kMaxTokenBytes + 1, 'a'), kNow, TokenError::Malformed},
    };
    for (const Case& c : cases) {
        IdTokenClaims out;
        // A marker that must survive, since a refused token may not write any claims to the
        // caller's output.
        out.subject = "untouched";
        EXPECT_EQ(VerifyIdToken(c.token, key.publicKey,
                                {"client-123", "driftlane-local-accounts", c.now}, &out),
                  c.expected)
            << c.what;
        EXPECT_EQ(out.subject, "untouched") << c.what;
    }
    // One second before the expiry is still fine.
    EXPECT_EQ(VerifyIdToken(good, key.publicKey, {"client-123", "", kNow + 3599}),
              TokenError::None);
}

// A token over any payload text, signed properly with `key`.
std::string SignRaw(const std::string& payload, const SigningKey& key) {
    // The signature covers the encoded header and payload with the dot between them, not the
    // decoded JSON.
    const std::string signedPart = Base64UrlEncode(Bytes(R"({"alg":"EdDSA","typ":"JWT"})")) + "." +
                                   Base64UrlEncode(Bytes(payload));
    std::array<std::uint8_t, crypto_sign_BYTES> sig{};
    // The length output may be null because a detached Ed25519 signature has a fixed size,
    // crypto_sign_BYTES.
    crypto_sign_detached(sig.data(), nullptr, Bytes(signedPart).data(), signedPart.size(),
                         key.secretKey.data());
    return signedPart + "." + Base64UrlEncode(sig);
}

TEST(IdToken, SignedPayloadWithBadClaimsIsMalformed) {
    const SigningKey key = SigningKey::Generate();
    // The signatures here are good, so only the claims can cause the refusal: a wrong type, an
    // unacceptable or missing value, an audience given as a list even though it names the right
    // client, or a payload that is no JSON object.
    const char* payloads[] = {
        R"({"iss":"i","aud":"client-123","sub":"s","iat":1,"exp":"soon"})",
        R"({"iss":"i","aud":"client-123","sub":"s","iat":1,"exp":9.5e12})",
        R"({"iss":"i","aud":"client-123","sub":"","iat":1,"exp":99999999999})",
        R"({"iss":"i","aud":"client-123","sub":"s","iat":1})",
        R"({"iss":"i","aud":["client-123"],"sub":"s","iat":1,"exp":99999999999})",
        R"({"iss":"i","aud":"client-123","sub":"s","iat":1,"exp":99999999999,"email":7})",
        R"([1,2,3])",
        R"(not json)",
    };
    for (const char* payload : payloads)
        EXPECT_EQ(VerifyIdToken(SignRaw(payload, key), key.publicKey, {"client-123", "", kNow}),
                  TokenError::Malformed)
            << payload;
    // The control case: the same helper with sound claims passes, so the refusals above do not
    // come from SignRaw itself.
    EXPECT_EQ(
        VerifyIdToken(
            SignRaw(R"({"iss":"i","aud":"client-123","sub":"s","iat":1,"exp":99999999999})", key),
            key.publicKey, {"client-123", "", kNow}),
        TokenError::None);
}

// Found by the token fuzz target: the decoder took 0xe5 for '_', so a token's text could be
// changed without changing what it decodes to. Every byte outside the alphabet is refused now.
TEST(IdToken, Base64UrlTakesOnlyItsAlphabet) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (int c = 0; c < 256; ++c) {
        // Six characters make one full group and a two-character tail holding one byte. The final
        // 'A' is all zero bits, so no value of c leaves stray bits behind, and the result depends
        // on c alone.
        const std::string text = std::string("QUJD") + static_cast<char>(c) + "A";
        EXPECT_EQ(Base64UrlDecode(text).has_value(),
                  alphabet.find(static_cast<char>(c)) != std::string::npos)
            << "byte " << c;
    }
    // The literal is split after \xe5 because a hex escape would otherwise swallow the hex digits
    // "d5" that follow.
    const std::string found = "eyJhbGciOiJFZERTQSIsInR5cCI6IkpXVCJ9yWhQJdeiJBbQWMguptcptcc_4PJGcq_"
                              "h0DV_lj_U0s6SCcdtmUi4UGqx\xe5"
                              "d5JKqOA35IR_UYLEKHpFrDQ";
    EXPECT_FALSE(Base64UrlDecode(found).has_value());
    std::string canonical = found;
    std::replace(canonical.begin(), canonical.end(), '\xe5', '_');
    // With that one byte replaced the text decodes, so the byte alone caused the refusal.
    EXPECT_TRUE(Base64UrlDecode(canonical).has_value());
}

TEST(IdToken, LogTagIsShortAndStable) {
    EXPECT_EQ(LogTag("some token"), LogTag("some token"));
    EXPECT_NE(LogTag("some token"), LogTag("some tokem"));
    EXPECT_EQ(LogTag("x").size(), 8u);
}

} // namespace
} // namespace dl::cloudstore
