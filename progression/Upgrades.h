#pragma once
// The upgrade catalogue: seven upgrades, each a level ladder with a price in either currency, a
// sell price and an effect on the run parameters. The shop reaches them only through the
// dispatcher operations of Upgrades, by EUpgrades value. No operation saves; the caller does.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/GlobalsRegistry.h"

namespace dl {

class PlayerData;

enum class EUpgrades : std::int32_t {
    BaseSpeed = 0,
    SideSpeed = 1,
    TokenSpawn = 2,
    CKPSpacing = 3,
    ShieldRegen = 4,
    ShipHealth = 5,
    ShipShield = 6,
};

class Upgrades {
public:
    // One upgrade. The seven differ only in their table row (level field, maximum, prices,
    // effect); the names below are the ones the rest of the game uses.
    template <EUpgrades U> class Upgrade {
    public:
        // Equals the player state's level field once applied; taken from it on first use.
        static inline std::int32_t currentLevel = 0;
        static const std::int32_t maxLevel;

        // currentLevel = the player state's level field, then set the run parameters from it.
        // A level outside 0...maxLevel (a record applied without ClampLevels) is clamped in
        // the state first, and logged.
        static void ApplyLevel();
        // One level up or down, written to the player state, then applied.
        static void LevelUp();
        static void LevelDown();
        [[nodiscard]] static bool Upgradable();
        [[nodiscard]] static bool Downgradable();
        [[nodiscard]] static std::int32_t PricePremium(std::int32_t lvl);
        [[nodiscard]] static std::int32_t PriceCommon(std::int32_t lvl);
        // Half the common price, paid in common currency.
        [[nodiscard]] static std::int32_t PriceDown(std::int32_t lvl);
        [[nodiscard]] static bool PPriceCheck(std::int32_t lvl);
        [[nodiscard]] static bool CPriceCheck(std::int32_t lvl);
        // Bit 0: the next level is affordable in premium currency; bit 1: in common currency.
        // 0 at the maximum level.
        [[nodiscard]] static std::int32_t UpgradeCheck();
        static bool TransactionPremium(std::int32_t lvl);
        static bool TransactionCommon(std::int32_t lvl, bool downgrade);
        // Buys the next level (with premium or common currency) or sells the current one (always
        // for common currency). False, with nothing changed, when it cannot be done.
        static bool PayForUpgrade(bool premium, bool downgrade);

    private:
        friend class Upgrades;
        static inline bool initialised_ = false;
        static void Touch();
    };

    using BaseSpeed = Upgrade<EUpgrades::BaseSpeed>;
    using SideSpeed = Upgrade<EUpgrades::SideSpeed>;
    using TokenSpawn = Upgrade<EUpgrades::TokenSpawn>;
    using CKPSpacing = Upgrade<EUpgrades::CKPSpacing>;
    using ShieldRegen = Upgrade<EUpgrades::ShieldRegen>;
    using ShipHealth = Upgrade<EUpgrades::ShipHealth>;
    using ShipShield = Upgrade<EUpgrades::ShipShield>;

    // The dispatcher. An unknown upgrade value gives 0 or false.
    static bool PayForUpgrade(EUpgrades upgrade, bool premium, bool downgrade);
    [[nodiscard]] static std::int32_t CurrentLevel(EUpgrades upgrade);
    [[nodiscard]] static std::int32_t MaxLevel(EUpgrades upgrade);
    [[nodiscard]] static std::int32_t PricePremium(EUpgrades upgrade, std::int32_t lvl);
    [[nodiscard]] static std::int32_t PriceCommon(EUpgrades upgrade, std::int32_t lvl);
    [[nodiscard]] static std::int32_t PriceDown(EUpgrades upgrade, std::int32_t lvl);
    [[nodiscard]] static std::int32_t UpgradeCheck(EUpgrades upgrade);
    [[nodiscard]] static bool DowngradeCheck(EUpgrades upgrade);

    // A level a record held outside 0...its maximum, and what it was clamped to.
    struct ClampedLevel {
        std::string_view member; // the record's member name
        std::int32_t stored;
        std::int32_t clamped;
    };
    // Clamps the seven upgrade levels of a record being loaded (the file, the cloud, the save
    // tool) to 0...their maximum, so a damaged or crafted record cannot take prices, speeds or
    // the wallet out of range. The reserved levels are carried as they are. Returns what it
    // changed, for the caller to log or report.
    static std::vector<ClampedLevel> ClampLevels(PlayerData& record);

    // ApplyLevel of all seven, in enumeration order.
    static void ApplyAllLevels();

    // Back to the process-start state (no upgrade used yet). For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

} // namespace dl
