/*
 * Walks a name from the front one code point at a time and copies what is fit for a label.
 * DecodeOne measures and checks the next UTF-8 sequence, IsControl decides whether its code point
 * is kept, and PlainNickname stops once enough characters are copied or the input ends.
 */
#include "social/NicknameText.h"

#include <cstdint>

namespace dl {
namespace {

bool IsControl(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e ||
           cp == 0x200f || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at `s` (and its code point), or 0.
std::size_t DecodeOne(std::string_view s, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    // The lead byte gives the length and its own payload bits: C3 A9 starts as 3 and becomes (3 <<
    // 6) | 0x29 = 0xE9, while C0 80 ends at 0, below min, and is refused.
    if ((b0 & 0xe0) == 0xc0) {
        length = 2;
        cp = b0 & 0x1f;
        min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        length = 3;
        cp = b0 & 0x0f;
        min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

} // namespace

std::string PlainNickname(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() < 4 * kMaxNicknameCharacters ? raw.size() : 4 * kMaxNicknameCharacters);
    std::size_t characters = 0;
    while (!raw.empty() && characters < kMaxNicknameCharacters) {
        std::uint32_t cp = 0;
        const std::size_t n = DecodeOne(raw, cp);
        if (n == 0) {
            // Dropping one byte, not the whole claimed length, keeps a valid character that
            // follows: C3 41 still yields A.
            raw.remove_prefix(1);
            continue;
        }
        if (!IsControl(cp)) {
            out.append(raw.substr(0, n));
            ++characters;
        }
        raw.remove_prefix(n);
    }
    return out;
}

} // namespace dl
