#pragma once
// The save record: the snapshot of the player state that goes to the local file and to the
// cloud. Its public fields, in this order and under these names, are the members of both
// encodings, so neither may be reordered or renamed without breaking every stored save.
//
// kPlayerDataMembers below is the one list of those members: every encoding (the binary file,
// the JSON form) and the player state's load and store walk it, so a member is named once.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "progression/Timestamp.h"
#include "progression/Variables.h"

namespace dl {

class PlayerData {
public:
    std::int32_t playerDataVersion = 0;
    std::int64_t lastCloudSyncTimeBinary = 0;
    std::int64_t lastLocalSaveTimeBinary = 0;
    std::optional<std::string> saveID;
    std::int64_t premiumCurrency = 0;
    std::int64_t commonCurrency = 0;
    std::int64_t highscore = 0;
    std::int64_t performance = 0;
    std::int32_t damageReduction = 0;
    std::int32_t sideThrusters = 0;
    std::int32_t baseSpeed = 0;
    std::int32_t boosterFrequency = 0;
    std::int32_t coinMult = 0;
    std::int32_t spacing = 0;
    std::int32_t checkpointSpacing = 0;
    std::int32_t checkpointHeal = 0;
    std::int32_t betterArmor = 0;
    std::int32_t shieldCap = 0;
    std::int32_t shipID = 0;
    std::optional<std::vector<bool>> shipList;
    bool music = false;
    bool sound = false;
    std::int32_t graphics = 0;
    std::int32_t fps = 0;
    std::int64_t lastSharedTimeBinary = 0;

    // Every member zero, false or absent: what a reader starts from.
    PlayerData() = default;

    // The local save: a snapshot of Variables::Globals. The component is accepted for the
    // callers' sake and not read. Never carries a cloud time (lastCloudSyncTimeBinary stays 0);
    // an empty save id or ship list in the state is stored as absent.
    explicit PlayerData(const Variables* variables);

    // The cloud upload, member by member. Leaves lastLocalSaveTimeBinary, graphics, fps and
    // lastSharedTimeBinary at 0: the cloud carries neither device settings nor local times.
    PlayerData(std::int32_t playerDataVersion, Timestamp lastCloudSyncTime,
               std::optional<std::string> saveID, std::int64_t premiumCurrency,
               std::int64_t commonCurrency, std::int64_t highscore, std::int64_t performance,
               std::int32_t damageReduction, std::int32_t sideThrusters, std::int32_t baseSpeed,
               std::int32_t boosterFrequency, std::int32_t coinMult, std::int32_t spacing,
               std::int32_t checkpointSpacing, std::int32_t checkpointHeal,
               std::int32_t betterArmor, std::int32_t shieldCap, std::int32_t shipID,
               std::optional<std::vector<bool>> shipList, bool music, bool sound);

    // Copies the members the local file carries into Variables::Globals (the start-up load).
    // Every member but lastCloudSyncTimeBinary; an absent save id becomes an empty one; the
    // ship list is taken only when it has the starter ship (element 0) owned, and a state
    // left without a list gets the reset list. Levels are taken as they are: clamp first.
    void CopyToState() const;

    friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

// The kinds of value a member holds; the index of PlayerDataMember::field.
enum class MemberKind : std::uint8_t { Int32, Int64, Bool, String, BoolArray };

struct PlayerDataMember {
    using Field = std::variant<std::int32_t PlayerData::*, std::int64_t PlayerData::*,
                               bool PlayerData::*, std::optional<std::string> PlayerData::*,
                               std::optional<std::vector<bool>> PlayerData::*>;
    // The player state's counterpart: the same type, or a timestamp for its binary form.
    using StateField = std::variant<std::int32_t*, std::int64_t*, bool*, std::string*,
                                    std::vector<bool>*, Timestamp*>;

    std::string_view name; // the key in both encodings
    Field field;
    StateField state;
    bool inLocalFile = true; // false: the local save stores 0 and its load skips it

    [[nodiscard]] constexpr MemberKind Kind() const {
        return static_cast<MemberKind>(field.index());
    }
};

// The 25 members in declaration order.
inline constexpr std::array<PlayerDataMember, 25> kPlayerDataMembers{{
    {"playerDataVersion", &PlayerData::playerDataVersion, &Variables::Globals::playerDataVersion},
    {"lastCloudSyncTimeBinary", &PlayerData::lastCloudSyncTimeBinary,
     &Variables::Globals::lastCloudSyncTime, false},
    {"lastLocalSaveTimeBinary", &PlayerData::lastLocalSaveTimeBinary,
     &Variables::Globals::lastLocalSaveTime},
    {"saveID", &PlayerData::saveID, &Variables::Globals::saveID},
    {"premiumCurrency", &PlayerData::premiumCurrency, &Variables::Globals::premiumCurrency},
    {"commonCurrency", &PlayerData::commonCurrency, &Variables::Globals::commonCurrency},
    {"highscore", &PlayerData::highscore, &Variables::Globals::highscore},
    {"performance", &PlayerData::performance, &Variables::Globals::performance},
    {"damageReduction", &PlayerData::damageReduction, &Variables::Globals::damageReduction},
    {"sideThrusters", &PlayerData::sideThrusters, &Variables::Globals::sideThrusters},
    {"baseSpeed", &PlayerData::baseSpeed, &Variables::Globals::baseSpeed},
    {"boosterFrequency", &PlayerData::boosterFrequency, &Variables::Globals::boosterFrequency},
    {"coinMult", &PlayerData::coinMult, &Variables::Globals::coinMult},
    {"spacing", &PlayerData::spacing, &Variables::Globals::ObstSpacing},
    {"checkpointSpacing", &PlayerData::checkpointSpacing, &Variables::Globals::checkpointSpacing},
    {"checkpointHeal", &PlayerData::checkpointHeal, &Variables::Globals::checkpointHeal},
    {"betterArmor", &PlayerData::betterArmor, &Variables::Globals::betterArmor},
    {"shieldCap", &PlayerData::shieldCap, &Variables::Globals::shieldCap},
    {"shipID", &PlayerData::shipID, &Variables::Globals::shipID},
    {"shipList", &PlayerData::shipList, &Variables::Globals::shipList},
    {"music", &PlayerData::music, &Variables::Globals::music},
    {"sound", &PlayerData::sound, &Variables::Globals::sound},
    {"graphics", &PlayerData::graphics, &Variables::Globals::graphics},
    {"fps", &PlayerData::fps, &Variables::Globals::fps},
    {"lastSharedTimeBinary", &PlayerData::lastSharedTimeBinary,
     &Variables::Globals::lastSharedTime},
}};

// The member's position in kPlayerDataMembers, or -1. `hint` is where it is expected.
[[nodiscard]] int PlayerDataMemberIndex(std::string_view name, std::size_t hint = 0);

} // namespace dl
