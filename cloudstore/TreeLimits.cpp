/*
 * Gatekeeping for keys, paths, JSON text and values before they enter the tree. Text is capped in
 * size and nesting before it is parsed; a parsed value is then walked recursively, with the depth
 * of its path counted in, and may be normalized in the same walk. Keys inside values and keys in
 * paths are judged by one shared byte table, with a full UTF-8 check only where non-ASCII bytes
 * occur. Failures are returned as false or nullopt, with a reason when the caller passed a string
 * for it.
 */
#include "cloudstore/TreeLimits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dl::cloudstore {

namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr)
        *error = std::move(text);
}

} // namespace

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Most text is ASCII: skip it eight bytes at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            // A high bit in any of the eight bytes means a non-ASCII character, so the code below
            // takes over for one character, then this loop tries again.
            if ((word & 0x8080808080808080u) != 0)
                break;
            i += 8;
        }
        if (i == s.size())
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned cp = 0;
        // C0 and C1 could only start overlong forms and 80 to BF are continuation bytes, so none
        // of them may lead. n is the number of continuation bytes to follow.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte would sit at i + n, so a character cut off by the end of the
        // text is refused before it is read.
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 would decode to 0, and ED A0 80 to
        // the surrogate D800.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

namespace {

// Checks a value; with `kNormalize`, also removes what Normalize removes, each child right
// after it passed (the checks count the value as it came).
template <bool kNormalize> struct Walk {
    using Json = std::conditional_t<kNormalize, nlohmann::json, const nlohmann::json>;
    // Running total for the whole walk, not per node: 8 for each value plus the lengths of keys
    // and strings. {"a":null} counts 8 + 1 + 8 = 17, even if the null is then removed.
    std::size_t bytes = 0;
    std::string* error;

    // `depth` starts at the number of path keys, so a value stored 30 keys deep may nest two more
    // levels. The check comes before any recursion, which bounds the stack.
    bool Visit(Json& v, std::size_t depth) {
        if (depth > kMaxDepth) {
            SetError(error, "value nests deeper than " + std::to_string(kMaxDepth) + " levels");
            return false;
        }
        bytes += 8;
        switch (v.type()) {
        case nlohmann::json::value_t::object: {
            auto& map = v.template get_ref<std::conditional_t<kNormalize, nlohmann::json::object_t&,
                                                              const nlohmann::json::object_t&>>();
            for (auto it = map.begin(); it != map.end();) {
                if (!IsValidKey(it->first)) {
                    SetError(error, "invalid key in value");
                    return false;
                }
                bytes += it->first.size();
                if (!Visit(it->second, depth + 1))
                    return false;
                if constexpr (kNormalize) {
                    // The child's own visit has already turned an emptied object into null, so
                    // removal cascades upward: {"a":{"b":null}} ends as null. Array elements are
                    // not erased, which keeps the positions of the others.
                    if (it->second.is_null()) {
                        it = map.erase(it);
                        continue;
                    }
                }
                ++it;
            }
            break;
        }
        case nlohmann::json::value_t::array:
            for (auto& child : v)
                if (!Visit(child, depth + 1))
                    return false;
            break;
        case nlohmann::json::value_t::string:
            if (!IsValidUtf8(v.template get_ref<const std::string&>())) {
                SetError(error, "value holds a string that is not UTF-8");
                return false;
            }
            bytes += v.template get_ref<const std::string&>().size();
            break;
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(v.template get<double>())) {
                SetError(error, "value holds a number that is not finite");
                return false;
            }
            break;
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            SetError(error, "value holds no JSON type");
            return false;
        default:
            break;
        }
        // Children make this same check against the shared total, so a large container is refused
        // at the first child that passes the cap, not after all of them.
        if (bytes > kMaxValueBytes) {
            SetError(error, "value larger than " + std::to_string(kMaxValueBytes) + " bytes");
            return false;
        }
        if constexpr (kNormalize) {
            if (v.is_object() && v.empty())
                v = nullptr;
        }
        return true;
    }
};

} // namespace

namespace {

// Per byte: 0 refused in a key, 1 fine, 2 part of a multi-byte character (checked as UTF-8).
constexpr std::array<std::uint8_t, 256> kKeyBytes = [] {
    // Zero-filled, so control characters and 0x7F stay refused without being listed.
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0x20; c < 0x7F; ++c)
        t[c] = 1;
    for (const char c : {'.', '$', '#', '[', ']', '/'})
        t[static_cast<unsigned char>(c)] = 0;
    for (unsigned c = 0x80; c < 0x100; ++c)
        t[c] = 2;
    return t;
}();

} // namespace

bool IsValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes)
        return false;
    // Table values are ORed in: it stays 1 for pure ASCII and becomes 3 once a byte of 0x80 or
    // more appears, and only then is the UTF-8 check needed.
    unsigned seen = 1;
    for (const char ch : key) {
        const unsigned b = kKeyBytes[static_cast<unsigned char>(ch)];
        if (b == 0)
            return false;
        seen |= b;
    }
    return seen == 1 || IsValidUtf8(key);
}

bool SplitPathKeys(std::string_view path, PathKeys& out, std::string* error) {
    out.size = 0;
    if (path.empty())
        return true;
    // One pass: each byte is looked up once, and a key with bytes past ASCII is checked as
    // UTF-8 when it ends.
    std::size_t start = 0;
    unsigned seen = 1;
    // Runs one step past the last byte so that the end of the path closes a key just as a slash
    // does. "a/b" closes keys at i = 1 and i = 3; "a/" closes an empty one and is refused.
    for (std::size_t i = 0;; ++i) {
        if (i < path.size() && path[i] != '/') {
            const unsigned b = kKeyBytes[static_cast<unsigned char>(path[i])];
            if (b == 0) {
                SetError(error, "invalid path");
                return false;
            }
            seen |= b;
            continue;
        }
        const std::string_view key = path.substr(start, i - start);
        if (key.empty() || key.size() > kMaxKeyBytes || (seen != 1 && !IsValidUtf8(key))) {
            SetError(error, "invalid path");
            return false;
        }
        // Must come before the store below, as `keys` has room for exactly kMaxDepth entries. On
        // failure `out` may hold the keys found so far.
        if (out.size == kMaxDepth) {
            SetError(error, "path deeper than " + std::to_string(kMaxDepth) + " levels");
            return false;
        }
        out.keys[out.size++] = key;
        if (i == path.size())
            return true;
        start = i + 1;
        seen = 1;
    }
}

std::optional<std::vector<std::string>> SplitPath(std::string_view path, std::string* error) {
    PathKeys keys;
    if (!SplitPathKeys(path, keys, error))
        return std::nullopt;
    // Copies the keys, so unlike PathKeys the result does not depend on the path's text staying
    // alive.
    return std::vector<std::string>(keys.keys.begin(),
                                    keys.keys.begin() + static_cast<long>(keys.size));
}

// Works on raw text without recursion and does not need valid JSON: an unmatched closing bracket
// is ignored. "[[1],[2]]" gives 2, since siblings reuse a level.
std::size_t NestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> ParseBounded(std::string_view text, std::size_t maxDepth,
                                           std::string* error, std::size_t maxBytes) {
    if (text.size() > maxBytes) {
        SetError(error, "JSON text larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    }
    // Done before parsing, so no tree deeper than the limit is ever built. Malformed text may pass
    // here and is left to the parser.
    if (NestingDepth(text, maxDepth) > maxDepth) {
        SetError(error, "JSON text nests deeper than " + std::to_string(maxDepth) + " levels");
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value.
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        SetError(error, "not valid JSON");
        return std::nullopt;
    }
    return value;
}

bool ValidateValue(const nlohmann::json& value, std::size_t pathDepth, std::string* error) {
    Walk<false> walk{0, error};
    return walk.Visit(value, pathDepth);
}

bool PrepareValue(nlohmann::json& value, std::size_t pathDepth, std::string* error) {
    Walk<true> walk{0, error};
    return walk.Visit(value, pathDepth);
}

// Works bottom up, children before their parent, so an object emptied by removals is itself seen
// as null one level up. It has no depth check of its own and recurses as deep as the value nests.
void Normalize(nlohmann::json& value) {
    if (value.is_array()) {
        for (auto& child : value)
            Normalize(child);
        return;
    }
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end();) {
        Normalize(*it);
        if (it->is_null())
            it = value.erase(it);
        else
            ++it;
    }
    if (value.empty())
        value = nullptr;
}

} // namespace dl::cloudstore
