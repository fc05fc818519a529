#pragma once
// The game's tables as the scene holds them: the ships of the hangar, the seven rows of the
// upgrade shop, and the premium currency packs with their store products.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Store.h"
#include "progression/Upgrades.h"

namespace dl::scene {

struct ShipEntry {
    std::string_view name;
    std::string_view description;
    std::int32_t premiumPrice = 0;
    std::int32_t commonPrice = 0;
    Color hull{};       // the model's body colour
    Color trim{};       // its stripes and thrusters
    float width = 0.4f; // the collision volume across the track (the lanes are 1 apart)
};

struct UpgradeEntry {
    EUpgrades upgrade = EUpgrades::BaseSpeed;
    std::string_view name;
    std::string_view description;
    std::string_view content; // put in front of the level number
};

struct CurrencyPack {
    std::string_view name;
    std::int32_t amount = 0;
    std::string_view productId;
    std::string_view price; // what the store shows before it has told us its own
    std::string_view icon;
};

// Ship 0 is the one every new player owns; it costs nothing.
[[nodiscard]] const std::array<ShipEntry, 4>& Ships();
// In the enumeration's order.
[[nodiscard]] const std::array<UpgradeEntry, 7>& UpgradeRows();
[[nodiscard]] const std::array<CurrencyPack, 4>& CurrencyPacks();
// The store's catalogue for the packs (for the store the front-end or a test sets up).
[[nodiscard]] std::vector<StoreProduct> StoreProducts();

} // namespace dl::scene
