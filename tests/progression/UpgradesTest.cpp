// The upgrade catalogue: prices, effects and transactions.
#include <cmath>
#include <limits>

#include "Fixture.h"

namespace dl {
namespace {

using G = Variables::Globals;
using test::ProgressionTest;

// The level field and the run parameter of each upgrade.
struct Hook {
    EUpgrades upgrade;
    std::int32_t* level;
    // Reads the run parameter at the time of the call, so the same hook serves before and after a
    // level is applied. The lambdas below capture nothing, which lets them convert to a plain
    // function pointer.
    float (*effect)();
};
// Keep the entries in the numeric order of EUpgrades: tests index this table with the enum value,
// and some use positions 0 and 1 directly for base speed and side speed.
const Hook kHooks[] = {
    {EUpgrades::BaseSpeed, &G::baseSpeed, [] { return GameSpeed::Globals::speed; }},
    {EUpgrades::SideSpeed, &G::sideThrusters, [] { return ShipGlobals::maxSpeed; }},
    {EUpgrades::TokenSpawn, &G::boosterFrequency, [] { return GameFlow::Globals::luck; }},
    {EUpgrades::CKPSpacing, &G::checkpointSpacing,
     [] { return GameFlow::Globals::checkPointSpacing; }},
    {EUpgrades::ShieldRegen, &G::checkpointHeal, [] { return ShipGlobals::regen; }},
    {EUpgrades::ShipHealth, &G::betterArmor, [] { return ShipGlobals::maxHealth; }},
    {EUpgrades::ShipShield, &G::shieldCap, [] { return ShipGlobals::maxShield; }},
};

// Applies level `l` of `u` through the player state, as the start-up does.
float EffectAt(const Hook& h, std::int32_t l) {
    *h.level = l;
    // Applies one upgrade and leaves the others alone, so a test can vary a single run parameter.
    // A new upgrade needs its own case, or the old effect would be returned unchanged.
    switch (h.upgrade) {
    case EUpgrades::BaseSpeed:
        Upgrades::BaseSpeed::ApplyLevel();
        break;
    case EUpgrades::SideSpeed:
        Upgrades::SideSpeed::ApplyLevel();
        break;
    case EUpgrades::TokenSpawn:
        Upgrades::TokenSpawn::ApplyLevel();
        break;
    case EUpgrades::CKPSpacing:
        Upgrades::CKPSpacing::ApplyLevel();
        break;
    case EUpgrades::ShieldRegen:
        Upgrades::ShieldRegen::ApplyLevel();
        break;
    case EUpgrades::ShipHealth:
        Upgrades::ShipHealth::ApplyLevel();
        break;
    case EUpgrades::ShipShield:
        Upgrades::ShipShield::ApplyLevel();
        break;
    }
    return h.effect();
}

// premium / common / sell / effect, at L = 1, 2 and the maximum.
struct Cell {
    // The two prices are what it costs to reach the level, and sell is what is paid for giving it
    // up.
    std::int32_t premium, common, sell;
    float effect;
};
struct TellingRow {
    EUpgrades upgrade;
    std::int32_t maxLevel;
    Cell l1, l2, lmax;
};
// In each cell the sale value is half the common price, for example 350 / 2 = 175, so a changed
// common price needs a new sell value as well.
const TellingRow kTelling[] = {
    {EUpgrades::BaseSpeed,
     100,
     {5, 350, 175, 8.3566f},
     {10, 650, 325, 8.5185f},
     {500, 41200, 20600, 20.3075f}},
    {EUpgrades::SideSpeed,
     100,
     {10, 650, 325, 3.0305f},
     {20, 1300, 650, 3.0618f},
     {1000, 310000, 155000, 42.0855f}},
    {EUpgrades::TokenSpawn,
     15,
     {50, 5350, 2675, 0.11f},
     {200, 12750, 6375, 0.17f},
     {11250, 1232650, 616325, 0.95f}},
    {EUpgrades::CKPSpacing,
     10,
     {40, 1200, 600, 280},
     {160, 8400, 4200, 260},
     {4000, 1002000, 501000, 100}},
    {EUpgrades::ShieldRegen,
     20,
     {50, 5050, 2525, 25},
     {100, 10200, 5100, 30},
     {1000, 119600, 59800, 120}},
    {EUpgrades::ShipHealth,
     10,
     {50, 2050, 1025, 20},
     {100, 4100, 2050, 30},
     {500, 22500, 11250, 110}},
    {EUpgrades::ShipShield,
     10,
     {100, 4050, 2025, 60},
     {200, 8150, 4075, 70},
     {1000, 43600, 21800, 150}},
};

TEST_F(ProgressionTest, TheTellingRowsOfTheCatalogue) {
    for (const TellingRow& row : kTelling) {
        const Hook& hook = kHooks[static_cast<int>(row.upgrade)];
        EXPECT_EQ(Upgrades::MaxLevel(row.upgrade), row.maxLevel);
        // Only the first pair spells out its type; the braced entries after it take the same one.
        // The levels are 1, 2 and the row's own maximum.
        for (auto [level, cell] : {std::pair{1, row.l1}, {2, row.l2}, {row.maxLevel, row.lmax}}) {
            SCOPED_TRACE(::testing::Message()
                         << "upgrade " << static_cast<int>(row.upgrade) << " level " << level);
            EXPECT_EQ(Upgrades::PricePremium(row.upgrade, level), cell.premium);
            EXPECT_EQ(Upgrades::PriceCommon(row.upgrade, level), cell.common);
            EXPECT_EQ(Upgrades::PriceDown(row.upgrade, level), cell.sell);
            // The table prints the effects to four places; whole numbers are exact.
            EXPECT_NEAR(EffectAt(hook, level), cell.effect, 5e-5f);
            // True only when the expected effect has no fraction: 280 survives the trip through
            // int and is compared exactly, while 8.3566 becomes 8 and keeps just the tolerance.
            if (cell.effect == static_cast<float>(static_cast<int>(cell.effect))) {
                EXPECT_EQ(EffectAt(hook, level), cell.effect);
            }
        }
    }
}

TEST_F(ProgressionTest, LevelZeroGivesTheRunDefaults) {
    // Indexed by the enum value, like the hooks: speed, side speed, luck, checkpoint distance,
    // regeneration, health and shield.
    const float defaults[] = {8, 3, 0.05f, 300, 20, 10, 50};
    for (const Hook& h : kHooks)
        EXPECT_EQ(EffectAt(h, 0), defaults[static_cast<int>(h.upgrade)]);
    EXPECT_EQ(GameSpeed::Globals::baseSpeed, 8);
    EXPECT_EQ(ScoreGlobals::comboStart, 0);
    // Seven levels at 5 each give a starting combo of 35. The run's speed and base speed must also
    // still agree at a level other than 0.
    EffectAt(kHooks[0], 7);
    EXPECT_EQ(ScoreGlobals::comboStart, 35);
    EXPECT_EQ(GameSpeed::Globals::baseSpeed, GameSpeed::Globals::speed);
}

TEST_F(ProgressionTest, SideSpeedStepsUpByOneEveryFifthLevel) {
    // An ordinary level adds about 0.03, as from 3.0305 to 3.0618. Going from level 4 to 5 adds
    // 1.0343, which is that small step plus the extra 1.
    const float at4 = EffectAt(kHooks[1], 4), at5 = EffectAt(kHooks[1], 5);
    EXPECT_NEAR(at4, 3.1275f, 5e-5f);
    EXPECT_NEAR(at5, 4.1618f, 5e-5f);
}

TEST_F(ProgressionTest, BuyingWithCommonCurrencyNeedsTheWholePrice) {
    G::commonCurrency = 2049;
    // The second argument chooses premium currency and the third chooses a sale. One unit short of
    // 2050, the purchase must change neither the wallet nor the level nor the run.
    EXPECT_FALSE(Upgrades::PayForUpgrade(EUpgrades::ShipHealth, false, false));
    EXPECT_EQ(G::commonCurrency, 2049);
    EXPECT_EQ(G::betterArmor, 0);
    EXPECT_EQ(ShipGlobals::maxHealth, 10);

    G::commonCurrency = 2050;
    EXPECT_TRUE(Upgrades::PayForUpgrade(EUpgrades::ShipHealth, false, false));
    EXPECT_EQ(G::commonCurrency, 0);
    // The state's field, the current level and the run parameter move together, at once.
    EXPECT_EQ(G::betterArmor, 1);
    EXPECT_EQ(Upgrades::CurrentLevel(EUpgrades::ShipHealth), 1);
    EXPECT_EQ(Upgrades::ShipHealth::currentLevel, 1);
    EXPECT_EQ(ShipGlobals::maxHealth, 20);
}

TEST_F(ProgressionTest, NothingIsBoughtAtTheMaximumLevel) {
    G::boosterFrequency = 15;
    // Carries the level just written to the state into the catalogue, so that the checks below
    // meet an upgrade at its maximum of 15.
    Upgrades::ApplyAllLevels();
    // Plenty of both currencies, so that only the level limit can be the reason for a refusal.
    G::premiumCurrency = G::commonCurrency = 1'000'000'000;
    EXPECT_EQ(Upgrades::UpgradeCheck(EUpgrades::TokenSpawn), 0);
    EXPECT_FALSE(Upgrades::PayForUpgrade(EUpgrades::TokenSpawn, true, false));
    EXPECT_FALSE(Upgrades::PayForUpgrade(EUpgrades::TokenSpawn, false, false));
    EXPECT_EQ(G::premiumCurrency, 1'000'000'000);
    EXPECT_EQ(G::commonCurrency, 1'000'000'000);
    EXPECT_EQ(G::boosterFrequency, 15);
}

TEST_F(ProgressionTest, UpgradeCheckSaysWhichCurrencyAffordsTheNextLevel) {
    // ShipShield level 1 costs 100 premium or 4050 common.
    struct Row {
        std::int64_t premium, common;
        // The result adds 1 if premium is enough and 2 if common is enough, so 3 means that either
        // will do and 0 that neither will.
        std::int32_t check;
    } rows[] = {{99, 4049, 0}, {100, 4049, 1}, {99, 4050, 2}, {100, 4050, 3}};
    for (const Row& r : rows) {
        G::premiumCurrency = r.premium;
        G::commonCurrency = r.common;
        EXPECT_EQ(Upgrades::UpgradeCheck(EUpgrades::ShipShield), r.check);
    }
}

TEST_F(ProgressionTest, SellingPaysHalfTheCommonPriceWhicheverCurrencyBought) {
    EXPECT_FALSE(Upgrades::DowngradeCheck(EUpgrades::TokenSpawn));
    // A sale at level 0 fails and pays nothing, so the wallet stays at 0.
    EXPECT_FALSE(Upgrades::PayForUpgrade(EUpgrades::TokenSpawn, false, true));
    EXPECT_EQ(G::commonCurrency, 0);

    G::premiumCurrency = 50;
    ASSERT_TRUE(Upgrades::PayForUpgrade(EUpgrades::TokenSpawn, true, false));
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_FLOAT_EQ(GameFlow::Globals::luck, 0.11f);
    EXPECT_TRUE(Upgrades::DowngradeCheck(EUpgrades::TokenSpawn));
    // The premium flag plays no part in a sale.
    ASSERT_TRUE(Upgrades::PayForUpgrade(EUpgrades::TokenSpawn, true, true));
    // The level was bought for 50 premium, yet the sale pays half its common price, 5350 / 2 =
    // 2675, and no premium comes back.
    EXPECT_EQ(G::commonCurrency, 2675);
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_EQ(G::boosterFrequency, 0);
    EXPECT_EQ(GameFlow::Globals::luck, 0.05f);
}

TEST_F(ProgressionTest, TheCurrentLevelComesFromThePlayerStateOnFirstUse) {
    G::checkpointHeal = 4;
    // No level has been applied in this test, so the 4 has to be fetched from the state's field.
    EXPECT_EQ(Upgrades::CurrentLevel(EUpgrades::ShieldRegen), 4);
    G::commonCurrency = 1'000'000;
    ASSERT_TRUE(Upgrades::PayForUpgrade(EUpgrades::ShieldRegen, false, false));
    EXPECT_EQ(G::checkpointHeal, 5);
    // The price charged is that of the level reached, 5, not of the level held before, 4.
    EXPECT_EQ(G::commonCurrency, 1'000'000 - Upgrades::PriceCommon(EUpgrades::ShieldRegen, 5));
}

TEST_F(ProgressionTest, AnUnknownUpgradeGivesZeroOrFalse) {
    // The known upgrades are numbered 0 to 6, so 7 is the first value past the end. Each query has
    // to check the value before using it to find an entry.
    const auto unknown = static_cast<EUpgrades>(7);
    G::premiumCurrency = G::commonCurrency = 1'000'000;
    EXPECT_FALSE(Upgrades::PayForUpgrade(unknown, false, false));
    EXPECT_FALSE(Upgrades::PayForUpgrade(unknown, false, true));
    EXPECT_EQ(Upgrades::CurrentLevel(unknown), 0);
    EXPECT_EQ(Upgrades::MaxLevel(unknown), 0);
    EXPECT_EQ(Upgrades::PricePremium(unknown, 1), 0);
    EXPECT_EQ(Upgrades::PriceCommon(unknown, 1), 0);
    EXPECT_EQ(Upgrades::PriceDown(unknown, 1), 0);
    EXPECT_EQ(Upgrades::UpgradeCheck(unknown), 0);
    EXPECT_FALSE(Upgrades::DowngradeCheck(unknown));
    EXPECT_EQ(G::commonCurrency, 1'000'000);
}

// Levels from a damaged or edited save must not be undefined behaviour (the sanitizer build
// checks the arithmetic); prices are whatever the 32-bit arithmetic gives, but a level above
// the maximum can never be bought further.
// A level outside 0...its maximum (one flipped byte in a save, or a cloud record) used to
// give a NaN speed, negative sell prices and a wrapped wallet. Applying it clamps it, in the
// state too, and says so; the record's own clamp reports the same.
TEST_F(ProgressionTest, OutOfRangeLevelsAreClampedWhenApplied) {
    // The values cover both ends of the 32-bit range, the nearest level below 0, and 16711681,
    // which is 255 * 65536 + 1: a level of 1 whose third byte has become 255.
    for (std::int32_t level : {std::numeric_limits<std::int32_t>::min(), -1, 16711681,
                               std::numeric_limits<std::int32_t>::max()}) {
        for (const Hook& h : kHooks) {
            SCOPED_TRACE(level);
            SCOPED_TRACE(static_cast<int>(h.upgrade));
            // Negative levels rise to 0 and the others fall to the upgrade's own maximum, so
            // 16711681 gives 100 for base speed but 15 for token spawn.
            const std::int32_t expected = level < 0 ? 0 : Upgrades::MaxLevel(h.upgrade);
            *h.level = level;
            G::commonCurrency = 1000;
            // Emptied for each case, because a message left by an earlier upgrade with the same
            // maximum would satisfy the check below.
            log.Clear();
            Upgrades::ApplyAllLevels();
            EXPECT_EQ(*h.level, expected);
            EXPECT_EQ(Upgrades::CurrentLevel(h.upgrade), expected);
            // Applying the clamped level once more must give the same effect, so the clamp leaves
            // the run as if the valid level had been stored.
            EXPECT_EQ(h.effect(), EffectAt(h, expected));
            EXPECT_TRUE(std::isfinite(h.effect()));
            EXPECT_TRUE(
                log.Contains(" is outside 0.." + std::to_string(Upgrades::MaxLevel(h.upgrade))));
            // Selling pays (never takes), and only above level 0.
            EXPECT_EQ(Upgrades::PayForUpgrade(h.upgrade, false, true), expected > 0);
            EXPECT_GE(G::commonCurrency, 1000);
            *h.level = 0;
            // Puts the field back to a valid level before the next case. ApplyAllLevels handles
            // each upgrade, so a bad value left here would be reported again there.
            Upgrades::ApplyAllLevels();
        }
    }
    PlayerData record;
    record.baseSpeed = 16711681;
    record.shieldCap = -1;
    record.spacing = 7; // reserved: carried as it is
    const auto clamped = Upgrades::ClampLevels(record);
    // Three levels were set but only two are reported, since spacing is not clamped. Each report
    // keeps the stored value beside the new one, in the order in which the levels stand in the
    // record.
    ASSERT_EQ(clamped.size(), 2u);
    EXPECT_EQ(clamped[0].member, "baseSpeed");
    EXPECT_EQ(clamped[0].stored, 16711681);
    EXPECT_EQ(clamped[0].clamped, 100);
    EXPECT_EQ(clamped[1].member, "shieldCap");
    EXPECT_EQ(clamped[1].clamped, 0);
    EXPECT_EQ(record.baseSpeed, 100);
    EXPECT_EQ(record.shieldCap, 0);
    EXPECT_EQ(record.spacing, 7);
    // The first call changed the record in place, so a second one finds nothing left to report.
    EXPECT_TRUE(Upgrades::ClampLevels(record).empty());
}

} // namespace
} // namespace dl
