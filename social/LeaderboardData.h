#pragma once
// One player's leaderboard entry as the cloud database stores it under leaderboard/<user id>:
// a flat JSON object {"highscore", "performance", "nickname", "platform"} in that order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CloudDatabase.h"

namespace dl {

// An entry read in place: its texts point into what it was read from.
struct LeaderboardEntryView {
    std::int64_t highscore = 0;
    std::int64_t performance = 0;
    std::string_view nickname;
    std::string_view platform;
};

struct LeaderboardData {
    std::int64_t highscore = 0;
    std::int64_t performance = 0;
    std::string nickname;
    std::string platform;

    LeaderboardData(std::int64_t highscore, std::int64_t performance, std::string nickname,
                    std::string platform);

    // The stored form. Bytes of the texts that are not UTF-8 are replaced, never thrown on.
    [[nodiscard]] std::string ToJson() const;

    // Reads a stored entry. Missing (or null) members keep 0 / no text, unless `requireScores`
    // asks for both numbers. Anything else that is not ours (not an object, a number that is not
    // a whole 64-bit value, a text member that is not a string) gives nothing and the reason.
    [[nodiscard]] static std::optional<LeaderboardData>
    FromJson(std::string_view json, bool requireScores, std::string* error = nullptr);

    // The same rules over the members a database handed over typed: `fields` holds one member
    // per name of FieldNames(), in that order. Accepts and refuses what FromJson does for the
    // same entry, for the same reason; the texts stay in `fields`.
    [[nodiscard]] static std::optional<LeaderboardEntryView>
    ViewFields(const DbField* fields, bool requireScores, std::string* error = nullptr) {
        // What the database nearly always holds: two whole numbers and two texts (or none).
        if (fields[0].kind == DbField::Kind::Integer && fields[1].kind == DbField::Kind::Integer &&
            IsText(fields[2]) && IsText(fields[3]))
            return LeaderboardEntryView{fields[0].integer, fields[1].integer, TextOf(fields[2]),
                                        TextOf(fields[3])};
        return ViewOtherFields(fields, requireScores, error);
    }
    // highscore, performance, nickname, platform: what a query asks for to read entries typed.
    [[nodiscard]] static const DbFieldNames& FieldNames();

private:
    static bool IsText(const DbField& f) {
        return f.kind == DbField::Kind::Text || f.kind == DbField::Kind::Missing ||
               f.kind == DbField::Kind::Null;
    }
    static std::string_view TextOf(const DbField& f) {
        return f.kind == DbField::Kind::Text ? std::string_view(f.text) : std::string_view();
    }
    // ViewFields for any other entry: the rules of FromJson member by member.
    [[nodiscard]] static std::optional<LeaderboardEntryView>
    ViewOtherFields(const DbField* fields, bool requireScores, std::string* error);
};

} // namespace dl
