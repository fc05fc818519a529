#include "social/LeaderboardData.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "progression/Printable.h"

namespace dl {
namespace {

using Json = nlohmann::json;

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// A whole number that fits 64 bits; 12.0 counts, 12.5 and 2^63 do not.
bool ReadInteger(const Json& object, const char* key, bool required, std::int64_t& out,
                 std::string* error) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return required ? Fail(error, std::string("missing ") + key) : true;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Fail(error, std::string(key) + " out of range");
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // -2^63 is exact in a double; 2^63 is the first value that no longer fits.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            out = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return Fail(error, std::string(key) + " is not a whole number");
}

bool ReadText(const Json& object, const char* key, std::string& out, std::string* error) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return Fail(error, std::string(key) + " is not a text");
    out = it->get<std::string>();
    return true;
}

// The compact text the cloud database answers with, read without building a JSON tree: a
// flat object of whole numbers (that fit 64 bits), texts without escapes, booleans and nulls,
// no spaces. It keeps the last of a repeated member, as the full parser does. Anything else
// (which the full parser then reads, or refuses) gives nothing.
struct Member {
    enum class Kind { Missing, Null, Integer, Text, Other } kind = Kind::Missing;
    std::int64_t integer = 0;
    std::string_view text;
};

struct FlatEntry {
    Member highscore, performance, nickname, platform;
};

std::optional<FlatEntry> ReadFlat(std::string_view s) {
    std::size_t at = 0;
    const auto take = [&](char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    const auto word = [&](std::string_view w) {
        if (s.substr(at, w.size()) != w)
            return false;
        at += w.size();
        return true;
    };
    // A string with no escape and no control byte, well-formed UTF-8.
    const auto text = [&](std::string_view& out) {
        if (!take('"'))
            return false;
        const std::size_t start = at;
        bool ascii = true;
        while (at < s.size() && s[at] != '"') {
            const auto c = static_cast<unsigned char>(s[at]);
            if (c < 0x20 || c == '\\')
                return false;
            ascii = ascii && c < 0x80;
            ++at;
        }
        if (at == s.size())
            return false;
        out = s.substr(start, at - start);
        ++at;
        return ascii || IsValidUtf8(out);
    };
    const auto integer = [&](std::int64_t& out) {
        const bool negative = take('-');
        const std::size_t start = at;
        std::uint64_t v = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            const auto digit = static_cast<std::uint64_t>(s[at] - '0');
            if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return false;
            v = v * 10 + digit;
            ++at;
        }
        const std::size_t digits = at - start;
        if (digits == 0 || (digits > 1 && s[start] == '0'))
            return false;
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (v > kMax + (negative ? 1 : 0))
            return false; // the full reader tells which way it is out of range
        out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
        return at < s.size() && (s[at] == ',' || s[at] == '}');
    };
    FlatEntry entry;
    if (!take('{'))
        return std::nullopt;
    if (!take('}')) {
        do {
            std::string_view key;
            if (!text(key) || !take(':'))
                return std::nullopt;
            Member m;
            if (at >= s.size())
                return std::nullopt;
            const char c = s[at];
            if (c == '"') {
                m.kind = Member::Kind::Text;
                if (!text(m.text))
                    return std::nullopt;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                m.kind = Member::Kind::Integer;
                if (!integer(m.integer))
                    return std::nullopt;
            } else if (word("null")) {
                m.kind = Member::Kind::Null;
            } else if (word("true") || word("false")) {
                m.kind = Member::Kind::Other;
            } else {
                return std::nullopt;
            }
            if (key == "highscore")
                entry.highscore = m;
            else if (key == "performance")
                entry.performance = m;
            else if (key == "nickname")
                entry.nickname = m;
            else if (key == "platform")
                entry.platform = m;
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    return entry;
}

// As ReadInteger and ReadText, over a member of the flat form.
bool ReadInteger(const Member& m, const char* key, bool required, std::int64_t& out,
                 std::string* error) {
    switch (m.kind) {
    case Member::Kind::Missing:
    case Member::Kind::Null:
        return required ? Fail(error, std::string("missing ") + key) : true;
    case Member::Kind::Integer:
        out = m.integer;
        return true;
    default:
        return Fail(error, std::string(key) + " is not a whole number");
    }
}

bool ReadText(const Member& m, const char* key, std::string& out, std::string* error) {
    switch (m.kind) {
    case Member::Kind::Missing:
    case Member::Kind::Null:
        return true;
    case Member::Kind::Text:
        out = m.text;
        return true;
    default:
        return Fail(error, std::string(key) + " is not a text");
    }
}

} // namespace

LeaderboardData::LeaderboardData(std::int64_t highscore, std::int64_t performance,
                                 std::string nickname, std::string platform)
    : highscore(highscore), performance(performance), nickname(std::move(nickname)),
      platform(std::move(platform)) {}

std::string LeaderboardData::ToJson() const {
    nlohmann::ordered_json j;
    j["highscore"] = highscore;
    j["performance"] = performance;
    j["nickname"] = nickname;
    j["platform"] = platform;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<LeaderboardData> LeaderboardData::FromJson(std::string_view json, bool requireScores,
                                                         std::string* error) {
    if (const auto flat = ReadFlat(json)) {
        LeaderboardData d(0, 0, "", "");
        if (!ReadInteger(flat->highscore, "highscore", requireScores, d.highscore, error) ||
            !ReadInteger(flat->performance, "performance", requireScores, d.performance, error) ||
            !ReadText(flat->nickname, "nickname", d.nickname, error) ||
            !ReadText(flat->platform, "platform", d.platform, error))
            return std::nullopt;
        return d;
    }
    const Json j = Json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Fail(error, "not a JSON object");
        return std::nullopt;
    }
    LeaderboardData d(0, 0, "", "");
    if (!ReadInteger(j, "highscore", requireScores, d.highscore, error) ||
        !ReadInteger(j, "performance", requireScores, d.performance, error) ||
        !ReadText(j, "nickname", d.nickname, error) || !ReadText(j, "platform", d.platform, error))
        return std::nullopt;
    return d;
}

} // namespace dl
