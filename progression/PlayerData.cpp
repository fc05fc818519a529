/*
 * Moves player data between a PlayerData record and the global game state, driven by the table
 * kPlayerDataMembers, which pairs a record field with a state field in each row. Walk goes through
 * the table in either direction and Copy converts a single pair. Constructing from the state walks
 * outwards, and CopyToState walks back after settling which ship list to use. A compile-time check
 * rejects rows whose two fields don't fit together.
 */
#include "progression/PlayerData.h"

#include <type_traits>

namespace dl {
namespace {

template <class T> using Plain = std::remove_cvref_t<T>;

// Copies one member between the record and the player state, in the direction `toState`.
template <class Member, class State>
void Copy(PlayerData& record, Member PlayerData::*field, State* state, bool toState) {
    // An optional that holds an empty text does not survive a round trip: the state gets the empty
    // text, and reading it back gives an absent value.
    Member& value = record.*field;
    if constexpr (std::is_same_v<State, Timestamp>) {
        if (toState)
            *state = Timestamp::FromBinary(value);
        else
            value = state->ToBinary();
    } else if constexpr (std::is_same_v<Member, std::optional<State>>) {
        // The state has no "absent": an empty text or list stands for it.
        if (toState)
            *state = value.value_or(State{});
        else if (state->empty())
            value.reset();
        else
            value = *state;
    } else if constexpr (std::is_same_v<Member, State>) {
        if (toState)
            *state = value;
        else
            value = *state;
    }
}

void Walk(PlayerData& record, bool toState) {
    for (const PlayerDataMember& m : kPlayerDataMembers) {
        if (!m.inLocalFile)
            continue;
        // The visitor is compiled for every combination of the two variants' alternatives,
        // including ones that cannot be assigned to each other. The `pairs` test keeps Copy out of
        // those; at run time such a row would be skipped silently, which is why StateFieldsMatch
        // rules it out beforehand.
        std::visit(
            [&](auto field, auto state) {
                using Member = Plain<decltype(record.*field)>;
                using State = Plain<decltype(*state)>;
                constexpr bool pairs =
                    std::is_same_v<Member, State> || std::is_same_v<Member, std::optional<State>> ||
                    (std::is_same_v<Member, std::int64_t> && std::is_same_v<State, Timestamp>);
                if constexpr (pairs)
                    Copy(record, field, state, toState);
            },
            m.field, m.state);
    }
}

// Every member's state field must be of a type its value can be copied to.
constexpr bool StateFieldsMatch() {
    for (const PlayerDataMember& m : kPlayerDataMembers) {
        // These are positions in the two variants, so the check depends on the order of their
        // alternatives. Equal positions pass, and 1 with 5 is the single unequal pair let through;
        // reordering either variant means revisiting this line.
        const std::size_t f = m.field.index(), s = m.state.index();
        const bool ok = f == s || (f == 1 && s == 5);
        if (!ok)
            return false;
    }
    return true;
}
static_assert(StateFieldsMatch(), "each member maps to a state field of its own type");

} // namespace

// Tries the position `hint` first, so a caller going through names in table order needs one
// comparison per name. A wrong or out-of-range hint just costs a scan from the start; an unknown
// name gives -1.
int PlayerDataMemberIndex(std::string_view name, std::size_t hint) {
    if (hint < kPlayerDataMembers.size() && kPlayerDataMembers[hint].name == name)
        return static_cast<int>(hint);
    for (std::size_t i = 0; i < kPlayerDataMembers.size(); ++i)
        if (kPlayerDataMembers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

PlayerData::PlayerData(const Variables* /*variables*/) {
    // The argument is not read, since the table's state pointers already say where the values are.
    // Members not marked inLocalFile are passed over and keep their initial values.
    Walk(*this, false);
}

void PlayerData::CopyToState() const {
    // Walk needs a record it can modify, and the ship list may be replaced below, so the work is
    // done on a copy.
    PlayerData record = *this;
    // A list without the starter ship is not taken: the state keeps the one it has.
    const bool takeList = shipList && !shipList->empty() && (*shipList)[0];
    // Putting the state's own list into the copy makes the walk write back what was there. For
    // example, a record with {false, true} fails the test on its first element, so the current
    // list stays.
    if (!takeList)
        record.shipList = Variables::Globals::shipList;
    Walk(record, true);
    // A list that is not taken must not leave the hangar without ships.
    if (Variables::Globals::shipList.empty())
        Variables::Globals::shipList = Variables::ResetShipList();
}

PlayerData::PlayerData(std::int32_t playerDataVersion_, Timestamp lastCloudSyncTime,
                       std::optional<std::string> saveID_, std::int64_t premiumCurrency_,
                       std::int64_t commonCurrency_, std::int64_t highscore_,
                       std::int64_t performance_, std::int32_t damageReduction_,
                       std::int32_t sideThrusters_, std::int32_t baseSpeed_,
                       std::int32_t boosterFrequency_, std::int32_t coinMult_,
                       std::int32_t spacing_, std::int32_t checkpointSpacing_,
                       std::int32_t checkpointHeal_, std::int32_t betterArmor_,
                       std::int32_t shieldCap_, std::int32_t shipID_,
                       std::optional<std::vector<bool>> shipList_, bool music_, bool sound_)
    : playerDataVersion(playerDataVersion_), lastCloudSyncTimeBinary(lastCloudSyncTime.ToBinary()),
      saveID(std::move(saveID_)), premiumCurrency(premiumCurrency_),
      commonCurrency(commonCurrency_), highscore(highscore_), performance(performance_),
      damageReduction(damageReduction_), sideThrusters(sideThrusters_), baseSpeed(baseSpeed_),
      boosterFrequency(boosterFrequency_), coinMult(coinMult_), spacing(spacing_),
      checkpointSpacing(checkpointSpacing_), checkpointHeal(checkpointHeal_),
      betterArmor(betterArmor_), shieldCap(shieldCap_), shipID(shipID_),
      shipList(std::move(shipList_)), music(music_), sound(sound_) {}

} // namespace dl
