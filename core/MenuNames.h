#pragma once
// Every trigger, boolean and state name the game uses on its state machines. These names are
// the contract with the scene's menu state machine (and the ship slot's and the toggles' own
// machines): the scene data must define each of them, and game code names them only from here,
// so a typo is a compile error instead of a silently ignored trigger.
#include <string_view>

namespace dl::MenuNames {

// --- triggers of the menu state machine ---
// A run starts (StartGame); 0.5 s after the resume countdown's "GO".
inline constexpr std::string_view InGame = "InGame";
// The run pauses (PauseGame).
inline constexpr std::string_view PauseMenu = "PauseMenu";
// The resume countdown starts (ResumeGame, ResumeFromDead).
inline constexpr std::string_view ResumeGame = "ResumeGame";
// The ship is destroyed (Dead).
inline constexpr std::string_view DeadMenu = "DeadMenu";
// Back to the main menu (StopGame).
inline constexpr std::string_view MainMenu = "MainMenu";
// The back key outside the Playing state, through UIDriver::SetTrigger.
inline constexpr std::string_view Back = "Back";
// Ship purchase dialog: open guarded by state ShipMenu, close by state BuyShipMenu.
inline constexpr std::string_view BuyShipMenuOpen = "BuyShipMenuOpen";
inline constexpr std::string_view BuyShipMenuClose = "BuyShipMenuClose";
// Upgrade purchase dialog: open guarded by ShipMenu, close by BuyUpgradeMenu.
inline constexpr std::string_view BuyUpgradeMenuOpen = "BuyUpgradeMenuOpen";
inline constexpr std::string_view BuyUpgradeMenuClose = "BuyUpgradeMenuClose";
// Upgrade sell dialog: open guarded by ShipMenu, close by SellUpgradeMenu.
inline constexpr std::string_view SellUpgradeMenuOpen = "SellUpgradeMenuOpen";
inline constexpr std::string_view SellUpgradeMenuClose = "SellUpgradeMenuClose";
// A premium purchase lacks premium currency; guarded by BuyShipMenu or BuyUpgradeMenu.
inline constexpr std::string_view BuyPremiumMenu = "BuyPremiumMenu";
// The main menu's buttons: the ship menu (upgrades and hangar), the currency shop, settings.
inline constexpr std::string_view ShipMenuOpen = "ShipMenuOpen";
inline constexpr std::string_view PremiumMenuOpen = "PremiumMenuOpen";
inline constexpr std::string_view SettingsMenuOpen = "SettingsMenuOpen";
// The main menu's account screen and rank list.
inline constexpr std::string_view AccountMenuOpen = "AccountMenuOpen";
inline constexpr std::string_view RankListMenuOpen = "RankListMenuOpen";
// The account chooser over the account screen, while a sign-in waits for a choice.
inline constexpr std::string_view AccountChooserOpen = "AccountChooserOpen";
inline constexpr std::string_view AccountChooserClose = "AccountChooserClose";
// The cloud account screen over the account screen, while a sign-in waits for an e-mail and a
// password (a cloud service is configured).
inline constexpr std::string_view CloudAccountOpen = "CloudAccountOpen";
inline constexpr std::string_view CloudAccountClose = "CloudAccountClose";

// --- states of the menu state machine ---
// Layer 0: the run's screens, named after the triggers that open them.
inline constexpr std::string_view MainMenuState = "MainMenu";
inline constexpr std::string_view InGameState = "InGame";
inline constexpr std::string_view PauseMenuState = "PauseMenu";
inline constexpr std::string_view ResumeGameState = "ResumeGame";
inline constexpr std::string_view DeadMenuState = "DeadMenu";
// Layer 0: the currency shop, opened from the main menu or (when a purchase lacks premium
// currency) from a ship menu dialog; "Back" returns to where it was opened from.
inline constexpr std::string_view PremiumMenuState = "PremiumMenu";
inline constexpr std::string_view PremiumMenuFromShipState = "PremiumMenuFromShip";
inline constexpr std::string_view SettingsMenuState = "SettingsMenu";
// Layer 0: the account screen, its account chooser and the rank list.
inline constexpr std::string_view AccountMenuState = "AccountMenu";
inline constexpr std::string_view AccountChooserState = "AccountChooser";
inline constexpr std::string_view CloudAccountState = "CloudAccount";
inline constexpr std::string_view RankListMenuState = "RankListMenu";
// Layer 0, read by the dialogs for their guards.
inline constexpr std::string_view ShipMenuState = "ShipMenu";
inline constexpr std::string_view BuyShipMenuState = "BuyShipMenu";
inline constexpr std::string_view BuyUpgradeMenuState = "BuyUpgradeMenu";
inline constexpr std::string_view SellUpgradeMenuState = "SellUpgradeMenu";
// Layer 1, played from its start at each checkpoint (Ship's contact rules).
inline constexpr std::string_view CurrenciesCheckpointState = "Currencies.Currencies CKP";
inline constexpr int CurrenciesLayer = 1;

// --- booleans on other state machines ---
// The ship slot's own machine: the ship enters (true) and leaves (false) the track.
inline constexpr std::string_view FlyDown = "FlyDown";
// Each animated toggle's own machine: mirrors the toggle (ToggleAnimationTrigger).
inline constexpr std::string_view IsOn = "Is On";

} // namespace dl::MenuNames
