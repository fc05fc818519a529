/*
 * Both public functions step through the text with SequenceAt, which measures the well-formed
 * UTF-8 sequence at a position. Printable copies or escapes what it finds, while IsValidUtf8 stops
 * at the first failure.
 */
#include "progression/Printable.h"

#include <cstdint>

namespace dl {
namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    // Continuation bytes, C0, C1 and F5 upwards cannot begin a sequence and give 0.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    // Rejects a sequence cut off by the end of the text, which also keeps the reads below in
    // bounds.
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    // Some sequences have the right shape but a forbidden value: ED A0 80 would be the surrogate
    // U+D800.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return n;
}

// For 0x1B the high half gives 1 and the low half b, so \x1b is appended.
void Escape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
}

} // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = SequenceAt(text, i);
        if (n == 1 && c >= 0x20 && c != 0x7F) {
            // Backslash passes here unescaped, which keeps a second pass from altering the first
            // one's output.
            out.push_back(static_cast<char>(c));
        } else if (n >= 2 && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        } else if (n == 2) { // a C1 control
            // Both bytes are escaped together: U+0085, stored as C2 85, becomes \xc2\x85.
            Escape(out, c);
            Escape(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        } else {
            // Only one byte is consumed, so a broken sequence does not swallow its successor: in
            // E2 41 the first is escaped and the A survives.
            Escape(out, c);
        }
        ++i;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceAt(text, i);
        // Zero must end the loop, as adding it would never advance. Control characters count as
        // valid here, and so does empty text.
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace dl
