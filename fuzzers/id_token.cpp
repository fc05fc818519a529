// The ID token parser: any text is refused for a key that never signed it, and base64url text
// decodes only to bytes that encode back to the same text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloudstore/IdToken.h"
#include "fuzzers/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dl::cloudstore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const SigningKey key = *SigningKey::FromSeed(std::array<std::uint8_t, 32>{7});
    IdTokenClaims claims;
    const VerifyOptions options{.audience = "fuzz", .issuer = "", .nowUnixSeconds = 1};
    const TokenError error = VerifyIdToken(text, key.publicKey, options, &claims);
    // Nothing here was signed with the key, so nothing may pass.
    DL_FUZZ_CHECK(error != TokenError::None);
    DL_FUZZ_CHECK(claims == IdTokenClaims{});
    DL_FUZZ_CHECK(!ToString(error).empty());
    if (const auto bytes = Base64UrlDecode(text))
        DL_FUZZ_CHECK(Base64UrlEncode(*bytes) == text);
    return 0;
}
