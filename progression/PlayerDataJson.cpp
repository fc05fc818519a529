/*
 * Writing fills an ordered JSON object from kPlayerDataMembers and dumps it on one line. Reading
 * goes in two stages: a parser callback rejects deep nesting, repeated members and, on request,
 * unknown keys while the text is parsed, and then each known member is looked up and type-checked
 * by Assign. The callback stops the parser by throwing Refused, which is turned into an ordinary
 * false return here. The result is built in a local record, so a failure at either stage leaves
 * the caller's untouched.
 */
#include "progression/PlayerDataJson.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "progression/Printable.h"

namespace dl {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class T> using Plain = std::remove_cvref_t<T>;

// Nesting beyond this is not a save record; an unknown member may not hide a pathological one.
constexpr int kMaxDepth = 64;

// Raised from the parser's callback to stop it at the first key that is not allowed.
struct Refused {
    std::string what;
};

// Escapes the whole message, because parser errors and unknown key names can quote the input.
// Quoted can therefore leave names raw.
bool Fail(std::string* error, std::string what) {
    if (error)
        *error = Printable(what);
    return false;
}

std::string Quoted(std::string_view name) {
    return "member \"" + std::string(name) + "\"";
}

// Reads `value` into the member; false with the reason when it is not of the member's kind.
bool Assign(PlayerData& d, const PlayerDataMember& m, const json& value, std::string* error) {
    // The kind tests come before each get because a mismatched get throws, and this runs outside
    // the try block around the parser.
    return std::visit(
        [&](auto field) {
            using T = Plain<decltype(d.*field)>;
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // A number written with a fraction or exponent, such as 5.0, is a float to the
                // parser and is refused even when its value is whole.
                if (!value.is_number_integer())
                    return Fail(error, Quoted(m.name) + " must be an integer");
                bool fits = false;
                // The parser stores non-negative integers as unsigned, so 9223372036854775808
                // arrives here intact and is found too large for a 64-bit member. The other branch
                // receives the negative ones.
                if (value.is_number_unsigned()) {
                    const auto n = value.get<std::uint64_t>();
                    fits = n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
                    if (fits)
                        d.*field = static_cast<T>(n);
                } else {
                    const auto n = value.get<std::int64_t>();
                    fits = n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
                    if (fits)
                        d.*field = static_cast<T>(n);
                }
                // Fail runs only when the value did not fit, and its false becomes the result.
                return fits || Fail(error, Quoted(m.name) + " is out of range");
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!value.is_boolean())
                    return Fail(error, Quoted(m.name) + " must be true or false");
                d.*field = value.get<bool>();
                return true;
            } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                if (value.is_null())
                    return true;
                if (!value.is_string())
                    return Fail(error, Quoted(m.name) + " must be a string or null");
                d.*field = value.get<std::string>();
                return true;
            } else {
                if (value.is_null())
                    return true;
                // The loop stops at the first element that is not a boolean, and never starts for
                // a non-array, where indexing would throw. The member is assigned only after the
                // entire array has passed.
                bool ok = value.is_array();
                for (std::size_t i = 0; ok && i < value.size(); ++i)
                    ok = value[i].is_boolean();
                if (!ok)
                    return Fail(error, Quoted(m.name) + " must be an array of booleans or null");
                std::vector<bool> list;
                list.reserve(value.size());
                for (const json& e : value)
                    list.push_back(e.get<bool>());
                d.*field = std::move(list);
                return true;
            }
        },
        m.field);
}

} // namespace

std::string PlayerDataToJson(const PlayerData& d) {
    // The ordered variant keeps insertion order, whereas plain json would sort the keys by name.
    ordered_json j = ordered_json::object();
    for (const PlayerDataMember& m : kPlayerDataMembers)
        std::visit(
            [&](auto field) {
                const auto& value = d.*field;
                using T = Plain<decltype(value)>;
                if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                              std::is_same_v<T, std::optional<std::vector<bool>>>) {
                    // An absent value still gets its key, with null, so the object has the same
                    // keys for any record.
                    if (value)
                        j[m.name] = *value;
                    else
                        j[m.name] = nullptr;
                } else {
                    j[m.name] = value;
                }
            },
            m.field);
    // A save id that is not UTF-8 (a damaged file) shows its stray bytes as U+FFFD, so the
    // output stays valid JSON.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool PlayerDataFromJson(std::string_view text, PlayerData& out, std::string* error,
                        UnknownKeys unknown) {
    std::uint32_t seen = 0;
    static_assert(kPlayerDataMembers.size() <= 32, "one bit per member");
    // Duplicates have to be caught during parsing, because the finished object holds just one
    // value per key.
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth > kMaxDepth)
            throw Refused{"nested too deeply"};
        // Depth 1 is the top-level object's own keys. In {"extra":{"saveID":1}} the inner key is
        // at depth 2, so it neither counts as the member nor clashes with a real saveID.
        if (event != json::parse_event_t::key || depth != 1)
            return true;
        const auto& key = parsed.get_ref<const std::string&>();
        const int index = PlayerDataMemberIndex(key);
        if (index < 0) {
            if (unknown == UnknownKeys::Reject)
                throw Refused{"unknown " + Quoted(key)};
            return true;
        }
        if (seen & (1u << index))
            throw Refused{Quoted(key) + " appears twice"};
        seen |= 1u << index;
        return true;
    };
    json j;
    // Refused is not derived from the library's exception type, so it needs its own handler.
    try {
        j = json::parse(text.begin(), text.end(), check);
    } catch (const Refused& r) {
        return Fail(error, r.what);
    } catch (const json::exception& e) {
        return Fail(error, e.what());
    }
    // Text such as 3 or [true] is valid JSON and gets through the parser, so the root's type is
    // tested separately.
    if (!j.is_object())
        return Fail(error, "not a JSON object");
    PlayerData d;
    // Driven by the table and not by the input, so ignored unknown keys are simply never looked
    // at.
    for (const PlayerDataMember& m : kPlayerDataMembers) {
        const auto it = j.find(m.name);
        if (it != j.end() && !Assign(d, m, *it, error))
            return false;
    }
    out = std::move(d);
    return true;
}

} // namespace dl
