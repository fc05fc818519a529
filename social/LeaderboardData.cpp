#include "social/LeaderboardData.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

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
