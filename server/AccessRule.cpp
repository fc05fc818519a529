/*
 * Checks a request on a slash-separated path: SplitPath cuts the path into parts, MayRead or
 * MayWrite compares them with the user's uid, and FitsAt looks at the value to be stored. FitsAt
 * knows nothing of the user, so a write needs both MayWrite and FitsAt.
 */
#include "server/AccessRule.h"

namespace dl::server {

// On false, parts may already hold the leading pieces: "a//b" leaves "a". An empty path succeeds
// with no parts, which MayRead and MayWrite refuse.
bool SplitPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        // Without the cast, bytes from 0x80 up are negative where char is signed, and non-ASCII
        // names would be refused as control characters.
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == '?' || c == '#')
                return false;
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool MayRead(std::string_view uid, const std::vector<std::string>& parts) {
    if (uid.empty() || parts.empty())
        return false;
    if (parts[0] == "leaderboard")
        return true;
    return parts[0] == "saves" && parts.size() >= 2 && parts[1] == uid;
}

// User u1 may write saves/u1/a/b, but leaderboard/u1 only as a whole: FitsAt checks the fields of
// two-part paths alone, so a write to leaderboard/u1/highscore is refused here.
bool MayWrite(std::string_view uid, const std::vector<std::string>& parts) {
    if (uid.empty() || parts.size() < 2 || parts[1] != uid)
        return false;
    if (parts[0] == "saves")
        return true;
    return parts[0] == "leaderboard" && parts.size() == 2;
}

} // namespace dl::server

namespace dl::server {

bool FitsAt(const std::vector<std::string>& parts, const nlohmann::json& value) {
    if (value.is_null() || parts.size() != 2)
        return true;
    if (!value.is_object())
        return false;
    if (parts[0] != "leaderboard")
        return true;
    for (const auto& [key, v] : value.items()) {
        if (key == "highscore" || key == "performance") {
            if (!v.is_null() && !v.is_number_integer())
                return false;
        } else if (key == "nickname" || key == "platform") {
            if (!v.is_null() && !v.is_string())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace dl::server
