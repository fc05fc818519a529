#include "cloudstore/TreeLimits.h"

#include <algorithm>
#include <cmath>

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
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned cp = 0;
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
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

namespace {

struct Walk {
    std::size_t bytes = 0;
    std::string* error;

    bool Visit(const nlohmann::json& v, std::size_t depth) {
        if (depth > kMaxDepth) {
            SetError(error, "value nests deeper than " + std::to_string(kMaxDepth) + " levels");
            return false;
        }
        bytes += 8;
        switch (v.type()) {
        case nlohmann::json::value_t::object:
            for (const auto& [key, child] : v.get_ref<const nlohmann::json::object_t&>()) {
                if (!IsValidKey(key)) {
                    SetError(error, "invalid key in value");
                    return false;
                }
                bytes += key.size();
                if (!Visit(child, depth + 1))
                    return false;
            }
            break;
        case nlohmann::json::value_t::array:
            for (const auto& child : v)
                if (!Visit(child, depth + 1))
                    return false;
            break;
        case nlohmann::json::value_t::string:
            if (!IsValidUtf8(v.get_ref<const std::string&>())) {
                SetError(error, "value holds a string that is not UTF-8");
                return false;
            }
            bytes += v.get_ref<const std::string&>().size();
            break;
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(v.get<double>())) {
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
        if (bytes > kMaxValueBytes) {
            SetError(error, "value larger than " + std::to_string(kMaxValueBytes) + " bytes");
            return false;
        }
        return true;
    }
};

} // namespace

bool IsValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes)
        return false;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '.' || ch == '$' || ch == '#' || ch == '[' ||
            ch == ']' || ch == '/')
            return false;
    }
    return IsValidUtf8(key);
}

std::optional<std::vector<std::string>> SplitPath(std::string_view path, std::string* error) {
    std::vector<std::string> keys;
    if (path.empty())
        return keys;
    const auto slashes = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
    keys.reserve(std::min(slashes + 1, kMaxDepth + 1)); // one allocation, not one per key
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view key = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!IsValidKey(key)) {
            SetError(error, "invalid path");
            return std::nullopt;
        }
        keys.emplace_back(key);
        if (keys.size() > kMaxDepth) {
            SetError(error, "path deeper than " + std::to_string(kMaxDepth) + " levels");
            return std::nullopt;
        }
        if (slash == std::string_view::npos)
            return keys;
        start = slash + 1;
    }
}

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
    if (NestingDepth(text, maxDepth) > maxDepth) {
        SetError(error, "JSON text nests deeper than " + std::to_string(maxDepth) + " levels");
        return std::nullopt;
    }
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        SetError(error, "not valid JSON");
        return std::nullopt;
    }
    return value;
}

bool ValidateValue(const nlohmann::json& value, std::size_t pathDepth, std::string* error) {
    Walk walk{0, error};
    return walk.Visit(value, pathDepth);
}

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
