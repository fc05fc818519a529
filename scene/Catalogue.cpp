/*
 * Keeps the shop tables as function-local statics, built on the first call and returned by const
 * reference, so all callers share one copy. The entries are positional, so their values must
 * follow the field order of the structs. StoreProducts is the exception: it builds a new list from
 * CurrencyPacks at each call, so the two cannot drift apart.
 */
#include "scene/Catalogue.h"

#include <string>

namespace dl::scene {

const std::array<ShipEntry, 4>& Ships() {
    // Prices climb steeply: the last ship is a long-term goal, not a first purchase.
    static const std::array<ShipEntry, 4> ships{{
        {"SPARROW",
         "The hangar's own runabout: light, honest and quick to answer.",
         0,
         0,
         {0.85f, 0.88f, 0.92f, 1},
         {0.2f, 0.8f, 1, 1},
         0.4f},
        {"KESTREL",
         "A swept-wing courier with a sharp nose for narrow gaps.",
         150,
         25000,
         {0.95f, 0.55f, 0.15f, 1},
         {1, 0.9f, 0.3f, 1},
         0.4f},
        {"HALCYON",
         "Twin booms and a calm ride, built for the long haul.",
         400,
         70000,
         {0.3f, 0.85f, 0.55f, 1},
         {0.9f, 1, 0.9f, 1},
         0.4f},
        {"MONARCH",
         "The flagship: a heavy frame wrapped in gold trim.",
         900,
         160000,
         {0.55f, 0.3f, 0.85f, 1},
         {1, 0.8f, 0.2f, 1},
         0.4f},
    }};
    return ships;
}

// Each row names its upgrade, yet the rows must also stay in the enumeration's order, as the
// header promises to callers.
const std::array<UpgradeEntry, 7>& UpgradeRows() {
    static const std::array<UpgradeEntry, 7> rows{{
        {EUpgrades::BaseSpeed, "ENGINE", "A faster start and a higher starting combo.", "LVL"},
        {EUpgrades::SideSpeed, "SIDE THRUSTERS", "Quicker lane changes.", "LVL"},
        {EUpgrades::TokenSpawn, "TOKEN RADAR", "More tokens on the track.", "LVL"},
        {EUpgrades::CKPSpacing, "CHECKPOINTS", "Checkpoints come closer together.", "LVL"},
        {EUpgrades::ShieldRegen, "SHIELD REGEN", "More shield back at every checkpoint.", "LVL"},
        {EUpgrades::ShipHealth, "ARMOR", "A tougher hull.", "LVL"},
        {EUpgrades::ShipShield, "SHIELD CAPACITY", "A bigger shield.", "LVL"},
    }};
    return rows;
}

// Larger packs give more for the price: 100 at 0.99 is about 101 per unit, 2500 at 19.99 about
// 125. The amount also appears in the product id, so change both together.
const std::array<CurrencyPack, 4>& CurrencyPacks() {
    static const std::array<CurrencyPack, 4> packs{{
        {"HANDFUL", 100, "driftlane.coins.100", "0.99", "coins_small"},
        {"POUCH", 550, "driftlane.coins.550", "4.99", "coins_pouch"},
        {"CHEST", 1200, "driftlane.coins.1200", "9.99", "coins_chest"},
        {"VAULT", 2500, "driftlane.coins.2500", "19.99", "coins_vault"},
    }};
    return packs;
}

// Consumable lets the same pack be bought again. The views are copied into strings, and the amount
// and icon stay behind in the table.
std::vector<StoreProduct> StoreProducts() {
    std::vector<StoreProduct> products;
    for (const CurrencyPack& pack : CurrencyPacks())
        products.push_back({std::string(pack.productId), ProductType::Consumable,
                            std::string(pack.price), std::string(pack.name)});
    return products;
}

} // namespace dl::scene
