/*
 * Computes prices, moves currency and applies level effects for the seven upgrades. Each
 * dispatcher call turns an EUpgrades value into one Upgrade class, and that class takes its level
 * field, price formulas and effect from a shared table row. A purchase checks the level limit,
 * takes the payment, writes the new level to the player state and then sets the run parameters
 * from it. The cached currentLevel is filled on first use or by ApplyLevel, so code that writes a
 * level field directly must call ApplyLevel afterwards.
 */
#include "progression/Upgrades.h"

#include <cmath>
#include <cstdint>

#include <algorithm>
#include <string>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "platform/Log.h"
#include "progression/PlayerData.h"
#include "core/Saturating.h"
#include "progression/Variables.h"

namespace dl {
namespace {

// The prices and effects are defined in single precision and 32-bit integers, and stored saves
// and shop texts depend on the exact results, so every step below is spelled out: integer
// products wrap as 32-bit values (a corrupt level must not be undefined behaviour), then
// convert to float; powers use the single-precision power function.
std::int32_t Mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
float F(std::int32_t v) {
    return static_cast<float>(v);
}
// Two float arguments select the float overload of std::pow. A double argument would compute in
// double precision and could move a price across a rounding step.
float Powf(float x, float y) {
    return std::pow(x, y);
}
constexpr float kE = 2.7182817f;

// Ceiling to a 32-bit integer; values that do not fit (or NaN) give INT32_MIN, as the x86
// conversion does, instead of undefined behaviour.
std::int32_t CeilToInt(float v) {
    const float c = std::ceil(v);
    // The test is written as a negated range so that NaN, which fails both comparisons, also lands
    // here. The upper bound is exclusive because 2147483648 is one more than the largest 32-bit
    // integer.
    if (!(c >= -2147483648.0f && c < 2147483648.0f))
        return INT32_MIN;
    return static_cast<std::int32_t>(c);
}

// One upgrade's data. The functions take the level as an argument and hold no state, so prices can
// be asked for any level, not just the current one.
struct Row {
    std::int32_t* level; // the level field in the player state
    std::int32_t maxLevel;
    std::int32_t (*premium)(std::int32_t);
    float (*basis)(std::int32_t); // f(L): the common price before rounding up to 50
    void (*apply)(std::int32_t);
};

// Indexed directly by the enum value, so the rows must stay in EUpgrades order and u must be one
// of the seven values; there is no bounds check here. The table is built on the first call and
// holds the addresses of the player state's fields, so a write through level changes the state
// itself.
const Row& RowOf(EUpgrades u) {
    using V = Variables::Globals;
    static const Row rows[] = {
        {&V::baseSpeed, 100, [](std::int32_t l) { return Mul(5, l); },
         [](std::int32_t l) { return Powf(F(Mul(5, l)), 1.5f) + F(Mul(300, l)); },
         [](std::int32_t l) {
             // Level 0 gives 1 + 7 + 0 = 8; level 100 gives about 9.97 + 7 + 3.33 = 20.3. Both the
             // base speed and the current speed are set, so applying this level also replaces the
             // speed in force.
             const float speed = (Powf(kE, 0.023f * F(l)) + 7.0f) + std::sqrt(F(l)) / 3.0f;
             GameSpeed::Globals::baseSpeed = speed;
             GameSpeed::Globals::speed = speed;
             ScoreGlobals::comboStart = F(Mul(5, l));
         }},
        {&V::sideThrusters, 100, [](std::int32_t l) { return Mul(10, l); },
         [](std::int32_t l) { return F(Mul(5, l)) * F(Mul(5, l)) + F(Mul(600, l)); },
         [](std::int32_t l) {
             // l / 5 is an integer division, so this term rises by one at every fifth level: level
             // 9 adds 1, level 10 adds 2. Level 0 gives 1 + 2 + 0 = 3.
             ShipGlobals::maxSpeed = (Powf(kE, F(l) * 0.03f) + 2.0f) + F(l / 5);
         }},
        {&V::boosterFrequency, 15, [](std::int32_t l) { return Mul(50, Mul(l, l)); },
         [](std::int32_t l) { return Powf(F(Mul(7, l)), 3.0f) + F(Mul(5000, l)); },
         [](std::int32_t l) { GameFlow::Globals::luck = 0.06f * F(l) + 0.05f; }},
        {&V::checkpointSpacing, 10, [](std::int32_t l) { return Mul(40, Mul(l, l)); },
         [](std::int32_t l) { return Powf(F(Mul(10, l)), 3.0f) + F(Mul(200, l)); },
         [](std::int32_t l) { GameFlow::Globals::checkPointSpacing = 300.0f - F(Mul(20, l)); }},
        {&V::checkpointHeal, 20, [](std::int32_t l) { return Mul(50, l); },
         [](std::int32_t l) { return F(Mul(7, l)) * F(Mul(7, l)) + F(Mul(5000, l)); },
         [](std::int32_t l) { ShipGlobals::regen = F(Mul(5, l)) + 20.0f; }},
        {&V::betterArmor, 10, [](std::int32_t l) { return Mul(50, l); },
         [](std::int32_t l) { return F(Mul(5, l)) * F(Mul(5, l)) + F(Mul(2000, l)); },
         [](std::int32_t l) { ShipGlobals::maxHealth = F(Mul(10, l)) + 10.0f; }},
        {&V::shieldCap, 10, [](std::int32_t l) { return Mul(100, l); },
         [](std::int32_t l) { return F(Mul(6, l)) * F(Mul(6, l)) + F(Mul(4000, l)); },
         [](std::int32_t l) { ShipGlobals::maxShield = F(Mul(10, l)) + 50.0f; }},
    };
    return rows[static_cast<int>(u)];
}

// The limits in EUpgrades order. They repeat the maxLevel column of RowOf, so change both
// together.
constexpr std::int32_t MaxLevelOf(EUpgrades u) {
    constexpr std::int32_t maxima[] = {100, 100, 15, 10, 20, 10, 10};
    return maxima[static_cast<int>(u)];
}

// The record's member whose state field is `level` (an upgrade's level field).
const PlayerDataMember& MemberOf(const std::int32_t* level) {
    // Compares addresses, not values: two upgrades at the same level are still told apart. Members
    // whose state is not a 32-bit integer are skipped by get_if.
    for (const PlayerDataMember& m : kPlayerDataMembers)
        if (const auto* state = std::get_if<std::int32_t*>(&m.state); state && *state == level)
            return m;
    return kPlayerDataMembers[0]; // unreachable: every level field is a member's
}

} // namespace

// The initialiser is a constant expression, so the limit is already in place before any start-up
// code runs.
template <EUpgrades U> const std::int32_t Upgrades::Upgrade<U>::maxLevel = MaxLevelOf(U);

// Copies the level from the player state the first time an upgrade is used. Later calls do
// nothing, so the methods that read currentLevel call this first, directly or through Upgradable
// or Downgradable.
template <EUpgrades U> void Upgrades::Upgrade<U>::Touch() {
    if (!initialised_) {
        initialised_ = true;
        currentLevel = *RowOf(U).level;
    }
}

template <EUpgrades U> void Upgrades::Upgrade<U>::ApplyLevel() {
    std::int32_t& level = *RowOf(U).level;
    if (level < 0 || level > maxLevel) {
        const std::int32_t clamped = std::clamp(level, 0, maxLevel);
        // Logged before the assignment below, because level is a reference and the stored value is
        // lost once it is overwritten.
        Log("Upgrade level " + std::string(MemberOf(&level).name) + " " + std::to_string(level) +
            " is outside 0.." + std::to_string(maxLevel) + "; set to " + std::to_string(clamped));
        level = clamped;
    }
    initialised_ = true;
    currentLevel = *RowOf(U).level;
    RowOf(U).apply(currentLevel);
}

// Checks neither the limit nor the price; PayForUpgrade does that first. Called at the maximum,
// the level goes one over and ApplyLevel clamps it back, with a log line.
template <EUpgrades U> void Upgrades::Upgrade<U>::LevelUp() {
    Touch();
    currentLevel = static_cast<std::int32_t>(static_cast<std::uint32_t>(currentLevel) + 1u);
    *RowOf(U).level = currentLevel;
    ApplyLevel();
}

template <EUpgrades U> void Upgrades::Upgrade<U>::LevelDown() {
    Touch();
    // The subtraction is done unsigned so that it wraps instead of overflowing. From level 0 it
    // gives -1, which ApplyLevel sets back to 0.
    currentLevel = static_cast<std::int32_t>(static_cast<std::uint32_t>(currentLevel) - 1u);
    *RowOf(U).level = currentLevel;
    ApplyLevel();
}

template <EUpgrades U> bool Upgrades::Upgrade<U>::Upgradable() {
    Touch();
    return currentLevel < maxLevel;
}

template <EUpgrades U> bool Upgrades::Upgrade<U>::Downgradable() {
    Touch();
    return currentLevel != 0;
}

template <EUpgrades U> std::int32_t Upgrades::Upgrade<U>::PricePremium(std::int32_t lvl) {
    return RowOf(U).premium(lvl);
}

// Rounds the basis up to a multiple of 50. BaseSpeed level 1: 5^1.5 + 300 is about 311.2, divided
// by 50 is 6.2, rounded up is 7, so the price is 350.
template <EUpgrades U> std::int32_t Upgrades::Upgrade<U>::PriceCommon(std::int32_t lvl) {
    return Mul(CeilToInt(RowOf(U).basis(lvl) / 50.0f), 50);
}

// Counts the same rounded-up steps of 50 as PriceCommon but pays 25 for each, so the refund is an
// exact half with no second rounding: 7 steps give 175 against a price of 350.
template <EUpgrades U> std::int32_t Upgrades::Upgrade<U>::PriceDown(std::int32_t lvl) {
    return Mul(CeilToInt(RowOf(U).basis(lvl) / 50.0f), 25);
}

template <EUpgrades U> bool Upgrades::Upgrade<U>::PPriceCheck(std::int32_t lvl) {
    return Variables::Globals::premiumCurrency >= PricePremium(lvl);
}

template <EUpgrades U> bool Upgrades::Upgrade<U>::CPriceCheck(std::int32_t lvl) {
    return Variables::Globals::commonCurrency >= PriceCommon(lvl);
}

template <EUpgrades U> std::int32_t Upgrades::Upgrade<U>::UpgradeCheck() {
    if (!Upgradable())
        return 0;
    // Upgradable has already filled currentLevel and shown it to be below the maximum, so adding 1
    // cannot overflow. A result of 3 means that either currency would do.
    return (PPriceCheck(currentLevel + 1) ? 1 : 0) + (CPriceCheck(currentLevel + 1) ? 2 : 0);
}

// lvl is the level being bought, not the one held. The balance is left alone when it does not
// cover the price.
template <EUpgrades U> bool Upgrades::Upgrade<U>::TransactionPremium(std::int32_t lvl) {
    if (!PPriceCheck(lvl))
        return false;
    Variables::Globals::premiumCurrency -= PricePremium(lvl);
    return true;
}

template <EUpgrades U>
bool Upgrades::Upgrade<U>::TransactionCommon(std::int32_t lvl, bool downgrade) {
    // For a sale lvl is the level being given up, and no balance check applies. For a purchase it
    // is the level to be reached.
    if (downgrade) {
        Variables::Globals::commonCurrency =
            SaturatingAdd(Variables::Globals::commonCurrency, PriceDown(lvl));
        return true;
    }
    if (!CPriceCheck(lvl))
        return false;
    Variables::Globals::commonCurrency -= PriceCommon(lvl);
    return true;
}

template <EUpgrades U> bool Upgrades::Upgrade<U>::PayForUpgrade(bool premium, bool downgrade) {
    Touch();
    // The level is read before anything changes it. At level 3 a purchase pays the price of level
    // 4; at level 4 a sale refunds half the price of level 4.
    const std::int32_t level = currentLevel;
    if (downgrade) {
        if (!Downgradable())
            return false;
        // The premium flag plays no part in a sale, so a level bought with premium currency is
        // also refunded in common currency.
        TransactionCommon(level, true);
        LevelDown();
        return true;
    }
    if (!Upgradable())
        return false;
    // Payment comes before LevelUp, so a failed payment leaves both the level and the run
    // parameters as they were.
    const bool paid = premium ? TransactionPremium(level + 1) : TransactionCommon(level + 1, false);
    if (!paid)
        return false;
    LevelUp();
    return true;
}

// The template's member bodies exist only in this .cpp, so other sources can link to them only
// through these instantiations. A new upgrade needs a line here, a table row, a limit, a Dispatch
// case and a higher count in the loops over 7.
template class Upgrades::Upgrade<EUpgrades::BaseSpeed>;
template class Upgrades::Upgrade<EUpgrades::SideSpeed>;
template class Upgrades::Upgrade<EUpgrades::TokenSpawn>;
template class Upgrades::Upgrade<EUpgrades::CKPSpacing>;
template class Upgrades::Upgrade<EUpgrades::ShieldRegen>;
template class Upgrades::Upgrade<EUpgrades::ShipHealth>;
template class Upgrades::Upgrade<EUpgrades::ShipShield>;

namespace {

// Runs `f` with the class of `u` as its template argument; `fallback` for unknown values.
template <class R, class F> R Dispatch(EUpgrades u, R fallback, F&& f) {
    // The objects passed to f are empty; only their type matters. Callers take them by value so
    // that decltype(c) names the class and not a reference to it.
    switch (u) {
    case EUpgrades::BaseSpeed:
        return f(Upgrades::BaseSpeed{});
    case EUpgrades::SideSpeed:
        return f(Upgrades::SideSpeed{});
    case EUpgrades::TokenSpawn:
        return f(Upgrades::TokenSpawn{});
    case EUpgrades::CKPSpacing:
        return f(Upgrades::CKPSpacing{});
    case EUpgrades::ShieldRegen:
        return f(Upgrades::ShieldRegen{});
    case EUpgrades::ShipHealth:
        return f(Upgrades::ShipHealth{});
    case EUpgrades::ShipShield:
        return f(Upgrades::ShipShield{});
    }
    return fallback;
}

} // namespace

bool Upgrades::PayForUpgrade(EUpgrades upgrade, bool premium, bool downgrade) {
    return Dispatch(upgrade, false,
                    [&](auto c) { return decltype(c)::PayForUpgrade(premium, downgrade); });
}

std::int32_t Upgrades::CurrentLevel(EUpgrades upgrade) {
    return Dispatch(upgrade, 0, [](auto c) {
        // currentLevel is read directly here, so it must be filled first; otherwise an unused
        // upgrade would report 0 whatever the player state holds.
        decltype(c)::Touch();
        return decltype(c)::currentLevel;
    });
}

std::int32_t Upgrades::MaxLevel(EUpgrades upgrade) {
    return Dispatch(upgrade, 0, [](auto c) { return decltype(c)::maxLevel; });
}

std::int32_t Upgrades::PricePremium(EUpgrades upgrade, std::int32_t lvl) {
    return Dispatch(upgrade, 0, [lvl](auto c) { return decltype(c)::PricePremium(lvl); });
}

std::int32_t Upgrades::PriceCommon(EUpgrades upgrade, std::int32_t lvl) {
    return Dispatch(upgrade, 0, [lvl](auto c) { return decltype(c)::PriceCommon(lvl); });
}

std::int32_t Upgrades::PriceDown(EUpgrades upgrade, std::int32_t lvl) {
    return Dispatch(upgrade, 0, [lvl](auto c) { return decltype(c)::PriceDown(lvl); });
}

std::int32_t Upgrades::UpgradeCheck(EUpgrades upgrade) {
    return Dispatch(upgrade, 0, [](auto c) { return decltype(c)::UpgradeCheck(); });
}

bool Upgrades::DowngradeCheck(EUpgrades upgrade) {
    return Dispatch(upgrade, false, [](auto c) { return decltype(c)::Downgradable(); });
}

// Works on the record alone, before it is copied anywhere. The address of the state's level field
// serves only as a key to find the matching record member; the state's value is not read.
std::vector<Upgrades::ClampedLevel> Upgrades::ClampLevels(PlayerData& record) {
    std::vector<ClampedLevel> changed;
    for (int u = 0; u < 7; ++u) {
        const auto upgrade = static_cast<EUpgrades>(u);
        const PlayerDataMember& m = MemberOf(RowOf(upgrade).level);
        std::int32_t& level = record.*std::get<std::int32_t PlayerData::*>(m.field);
        const std::int32_t clamped = std::clamp(level, 0, MaxLevelOf(upgrade));
        if (clamped != level) {
            // Recorded before the overwrite, while level still holds the stored value. A BaseSpeed
            // level of 250 is reported as stored 250, clamped 100.
            changed.push_back({m.name, level, clamped});
            level = clamped;
        }
    }
    return changed;
}

void Upgrades::ApplyAllLevels() {
    BaseSpeed::ApplyLevel();
    SideSpeed::ApplyLevel();
    TokenSpawn::ApplyLevel();
    CKPSpacing::ApplyLevel();
    ShieldRegen::ApplyLevel();
    ShipHealth::ApplyLevel();
    ShipShield::ApplyLevel();
}

void Upgrades::Reset() {
    auto reset = [](auto c) {
        using C = decltype(c);
        // Clears only the cached copy and its flag. The player state and the run parameters stay
        // as they are, and the next Touch reads the level again.
        C::currentLevel = 0;
        C::initialised_ = false;
        // Dispatch needs a result of the fallback's type; the value is ignored.
        return 0;
    };
    for (int u = 0; u < 7; ++u)
        Dispatch(static_cast<EUpgrades>(u), 0, reset);
}

} // namespace dl
