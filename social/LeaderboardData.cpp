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

// One member of a stored entry as one of the readers below found it. The entry's rules look at
// this alone, so the text readers and the typed one accept and refuse alike, for one reason.
struct Member {
    enum class Kind { Missing, Integer, TooLarge, Text, Other } kind = Kind::Missing;
    std::int64_t integer = 0;
    std::string_view text;
};

Member Integer(std::int64_t v) {
    Member m;
    m.kind = Member::Kind::Integer;
    m.integer = v;
    return m;
}

Member Text(std::string_view t) {
    Member m;
    m.kind = Member::Kind::Text;
    m.text = t;
    return m;
}

Member OfKind(Member::Kind kind) {
    Member m;
    m.kind = kind;
    return m;
}

// A number held as a double: 12.0 is whole, 12.5 is not; a whole one beyond 64 bits is too
// large. -2^63 is exact in a double; 2^63 is the first value that no longer fits.
Member Number(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d)
        return OfKind(Member::Kind::Other);
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return OfKind(Member::Kind::TooLarge);
    return Integer(static_cast<std::int64_t>(d));
}

Member Unsigned(std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return OfKind(Member::Kind::TooLarge);
    return Integer(static_cast<std::int64_t>(v));
}

struct Members {
    Member highscore, performance, nickname, platform;

    // Keeps the last of a repeated member, as the JSON parser does.
    void Set(std::string_view key, Member m) {
        if (key == "highscore")
            highscore = m;
        else if (key == "performance")
            performance = m;
        else if (key == "nickname")
            nickname = m;
        else if (key == "platform")
            platform = m;
    }
};

bool ReadInteger(const Member& m, const char* key, bool required, std::int64_t& out,
                 std::string* error) {
    switch (m.kind) {
    case Member::Kind::Missing:
        return required ? Fail(error, std::string("missing ") + key) : true;
    case Member::Kind::Integer:
        out = m.integer;
        return true;
    case Member::Kind::TooLarge:
        return Fail(error, std::string(key) + " out of range");
    default:
        return Fail(error, std::string(key) + " is not a whole number");
    }
}

bool ReadText(const Member& m, const char* key, std::string_view& out, std::string* error) {
    switch (m.kind) {
    case Member::Kind::Missing:
        return true;
    case Member::Kind::Text:
        out = m.text;
        return true;
    default:
        return Fail(error, std::string(key) + " is not a text");
    }
}

// The entry's rules over what a reader found. Missing (and null) members keep 0 / no text.
std::optional<LeaderboardEntryView> Entry(const Members& m, bool requireScores,
                                          std::string* error) {
    LeaderboardEntryView e;
    if (!ReadInteger(m.highscore, "highscore", requireScores, e.highscore, error) ||
        !ReadInteger(m.performance, "performance", requireScores, e.performance, error) ||
        !ReadText(m.nickname, "nickname", e.nickname, error) ||
        !ReadText(m.platform, "platform", e.platform, error))
        return std::nullopt;
    return e;
}

std::optional<LeaderboardData> Copied(const std::optional<LeaderboardEntryView>& e) {
    if (!e)
        return std::nullopt;
    return LeaderboardData(e->highscore, e->performance, std::string(e->nickname),
                           std::string(e->platform));
}

// The compact text the cloud database answers with, read without building a JSON tree: a
// flat object of whole numbers (that fit 64 bits), texts without escapes, booleans and nulls,
// no spaces. Anything else (which the full parser then reads, or refuses) gives nothing.
std::optional<Members> ReadFlat(std::string_view s) {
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
    Members entry;
    if (!take('{'))
        return std::nullopt;
    if (!take('}')) {
        do {
            std::string_view key;
            if (!text(key) || !take(':'))
                return std::nullopt;
            if (at >= s.size())
                return std::nullopt;
            const char c = s[at];
            Member m;
            if (c == '"') {
                std::string_view t;
                if (!text(t))
                    return std::nullopt;
                m = Text(t);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                std::int64_t v = 0;
                if (!integer(v))
                    return std::nullopt;
                m = Integer(v);
            } else if (word("null")) {
                m = OfKind(Member::Kind::Missing);
            } else if (word("true") || word("false")) {
                m = OfKind(Member::Kind::Other);
            } else {
                return std::nullopt;
            }
            entry.Set(key, m);
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    return entry;
}

// A member of a parsed JSON object; its text stays inside `value`.
Member OfJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return OfKind(Member::Kind::Missing);
    case Json::value_t::number_integer:
        return Integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return Unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return Number(value.get<double>());
    case Json::value_t::string:
        return Text(value.get_ref<const std::string&>());
    default:
        return OfKind(Member::Kind::Other);
    }
}

// A member a database handed over typed; its text stays inside `field`.
Member OfField(const DbField& field) {
    switch (field.kind) {
    case DbField::Kind::Missing:
    case DbField::Kind::Null:
        return OfKind(Member::Kind::Missing);
    case DbField::Kind::Integer:
        return Integer(field.integer);
    case DbField::Kind::Number:
        return Number(field.number);
    case DbField::Kind::Text:
        return Text(field.text);
    default:
        return OfKind(Member::Kind::Other);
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
    if (const auto flat = ReadFlat(json))
        return Copied(Entry(*flat, requireScores, error));
    const Json j = Json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Fail(error, "not a JSON object");
        return std::nullopt;
    }
    Members members;
    for (auto it = j.begin(); it != j.end(); ++it)
        members.Set(it.key(), OfJson(*it));
    return Copied(Entry(members, requireScores, error));
}

std::optional<LeaderboardEntryView>
LeaderboardData::ViewOtherFields(const DbField* fields, bool requireScores, std::string* error) {
    Members members;
    members.highscore = OfField(fields[0]);
    members.performance = OfField(fields[1]);
    members.nickname = OfField(fields[2]);
    members.platform = OfField(fields[3]);
    return Entry(members, requireScores, error);
}

const DbFieldNames& LeaderboardData::FieldNames() {
    static const DbFieldNames names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"highscore", "performance", "nickname", "platform"});
    return names;
}

} // namespace dl
