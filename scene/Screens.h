#pragma once
// The main scene's screens, one builder each. A builder creates its screen under the safe
// area, registers it with the screen switcher for its menu states, binds every control to
// its operation and wires the fields of the components it carries; it returns the controls a
// front-end or a test reaches for.
//
// A new screen (account screen, account chooser, rank list) follows the same shape: a struct
// of its controls, a `Build...Screen(SceneContext&)` in its own .cpp, a ScreenState for the
// menu graph (MenuGraph.h) and a call in BuildMainScene. A new button on an existing screen
// (the dead menu's ad and share buttons) goes into that screen's builder, in the row its
// struct keeps free for it.
#include <array>
#include <vector>

namespace dl {

class AccountChooser;
class BuyShipMenu;
class BuyUpgradeMenu;
class Button;
class Image;
class LoginHandler;
class PurchaseButton;
class RankList;
class RewardAdsButton;
class SceneObject;
class ScrollSnap;
class SellUpgradeMenu;
class SettingsMenu;
class ShareButton;
class ShipMenu;
class ShipScrollSelector;
class ShipSelect;
class ShipShowCase;
class ShopItemCurrencies;
class ShopItemUpgrades;
class Slider;
class TextLabel;
class ThankYouMenu;
class Toggle;
class ToggleGroup;

namespace scene {

struct SceneContext;

struct MainMenuScreen {
    SceneObject* root = nullptr;
    Button* start = nullptr;
    Button* ships = nullptr;
    Button* shop = nullptr;
    Button* settings = nullptr;
    Button* quit = nullptr;
    Button* account = nullptr; // the account screen, with the profile picture on it
    Image* picture = nullptr;
    Image* emptyPicture = nullptr;
    Button* rankList = nullptr; // the rank list
    TextLabel* version = nullptr;
};
MainMenuScreen BuildMainMenuScreen(SceneContext& ctx);

// The wallet bar above the menus: the display driver's two wallet labels.
struct WalletBar {
    SceneObject* root = nullptr;
    TextLabel* common = nullptr;
    TextLabel* premium = nullptr;
};
WalletBar BuildWalletBar(SceneContext& ctx);

struct InRunScreen {
    SceneObject* root = nullptr;
    Button* pause = nullptr;
    Button* slowDown = nullptr;
    TextLabel* countdown = nullptr;
    TextLabel* score = nullptr; // banked this run
    TextLabel* scoreUnbanked = nullptr;
    TextLabel* coins = nullptr;
    TextLabel* coinsUnbanked = nullptr;
    TextLabel* combo = nullptr;
    TextLabel* speed = nullptr;
    TextLabel* health = nullptr;
    TextLabel* shields = nullptr;
    TextLabel* slowCharges = nullptr;
    Slider* healthBar = nullptr;
    Slider* shieldBar = nullptr;
};
InRunScreen BuildInRunScreen(SceneContext& ctx);

struct PauseScreen {
    SceneObject* root = nullptr;
    Button* resume = nullptr;
    Button* stop = nullptr;
};
PauseScreen BuildPauseScreen(SceneContext& ctx);

struct DeadScreen {
    SceneObject* root = nullptr;
    Button* resume = nullptr; // paid with premium currency; its price label is inside it
    Button* stop = nullptr;
    TextLabel* combo = nullptr;
    TextLabel* score = nullptr;
    TextLabel* scoreUnbanked = nullptr;
    TextLabel* coins = nullptr;
    TextLabel* coinsUnbanked = nullptr;
    TextLabel* resumePrice = nullptr;
    SceneObject* extraRow = nullptr; // the ad and share buttons, side by side
    Button* ad = nullptr;            // watch an ad: the banked earnings once more
    RewardAdsButton* adButton = nullptr;
    Button* share = nullptr; // share the best score, once a day: the same bonus
    ShareButton* shareButton = nullptr;
};
DeadScreen BuildDeadScreen(SceneContext& ctx);

// One item of the ship menu's upgrade row.
struct UpgradeRowControls {
    ShopItemUpgrades* item = nullptr;
    Button* upgrade = nullptr;
    Button* downgrade = nullptr;
};

struct UpgradeScreen {
    SceneObject* root = nullptr;
    ShipMenu* shipMenu = nullptr;
    ScrollSnap* scroll = nullptr;
    Button* previous = nullptr;
    Button* next = nullptr;
    Button* back = nullptr;
    std::array<UpgradeRowControls, 7> rows{};
    // The buy dialog.
    SceneObject* buyRoot = nullptr;
    BuyUpgradeMenu* buy = nullptr;
    Button* buyPremium = nullptr;
    Button* buyCommon = nullptr;
    Button* buyClose = nullptr;
    // The sell dialog.
    SceneObject* sellRoot = nullptr;
    SellUpgradeMenu* sell = nullptr;
    Button* sellButton = nullptr;
    Button* sellClose = nullptr;
};
// The upgrade rows of the ship menu with their buy and sell dialogs.
UpgradeScreen BuildUpgradeScreen(SceneContext& ctx);

struct HangarScreen {
    SceneObject* root = nullptr;
    ShipSelect* select = nullptr; // on the ship slot, beside the ship
    ShipScrollSelector* pages = nullptr;
    ShipShowCase* showcase = nullptr;
    ScrollSnap* scroll = nullptr;
    Button* previous = nullptr;
    Button* next = nullptr;
    Button* details = nullptr; // opens the ship dialog
    Toggle* lock = nullptr;
    TextLabel* name = nullptr;
    std::vector<Toggle*> dots;
    // The ship dialog.
    SceneObject* dialogRoot = nullptr;
    BuyShipMenu* dialog = nullptr;
    Button* buyPremium = nullptr;
    Button* buyCommon = nullptr;
    Button* close = nullptr;
};
// The hangar half of the ship menu and its ship dialog.
HangarScreen BuildHangarScreen(SceneContext& ctx);

struct PremiumShopScreen {
    SceneObject* root = nullptr;
    std::vector<ShopItemCurrencies*> packs;
    std::vector<Button*> buy;
    Button* back = nullptr;
};
PremiumShopScreen BuildPremiumShopScreen(SceneContext& ctx);

struct SettingsScreen {
    SceneObject* root = nullptr;
    SettingsMenu* menu = nullptr;
    Toggle* music = nullptr;
    Toggle* sound = nullptr;
    Slider* graphics = nullptr;
    Slider* fps = nullptr;
    TextLabel* graphicsText = nullptr;
    TextLabel* fpsText = nullptr;
    Button* back = nullptr;
};
SettingsScreen BuildSettingsScreen(SceneContext& ctx);

struct ThankYouScreen {
    SceneObject* root = nullptr;   // carries the dialog component, always active
    SceneObject* dialog = nullptr; // shown while the dialog is open
    ThankYouMenu* menu = nullptr;
    Button* confirm = nullptr;
};
ThankYouScreen BuildThankYouScreen(SceneContext& ctx);

// The account screen: sign-in and sign-out, who is signed in, the local and cloud save panels,
// the last sync, the sync mark, sync / upload / download, and the id reveal (five taps on the
// player id button). The controller itself lives outside the screen (ctx.login), active from
// the start of the game.
struct AccountScreen {
    SceneObject* root = nullptr;
    LoginHandler* handler = nullptr;
    Button* signIn = nullptr;
    Button* gameCenter = nullptr; // never shown: sign-in through it does nothing here
    Button* signOut = nullptr;
    Button* sync = nullptr;
    Button* upload = nullptr;
    Button* download = nullptr;
    Button* playerId = nullptr; // the id reveal's tap target
    Button* back = nullptr;
    Image* picture = nullptr;
    Image* emptyPicture = nullptr;
    TextLabel* username = nullptr;
    TextLabel* lastSync = nullptr;
    TextLabel* userId = nullptr;
    TextLabel* localTime = nullptr;
    TextLabel* localCredits = nullptr;
    TextLabel* localCoins = nullptr;
    TextLabel* cloudTime = nullptr;
    TextLabel* cloudCredits = nullptr;
    TextLabel* cloudCoins = nullptr;
    SceneObject* signedIn = nullptr;  // userLoggedInGO
    SceneObject* signedOut = nullptr; // userLoggedOutGO
    SceneObject* syncFailed = nullptr;
    SceneObject* syncing = nullptr;
    SceneObject* synced = nullptr;
    SceneObject* autoSyncOk = nullptr;
    SceneObject* autoSyncNotOk = nullptr;
    SceneObject* autoSyncWarning = nullptr;
};
AccountScreen BuildAccountScreen(SceneContext& ctx);

// The account chooser an interactive sign-in waits on: the accounts of this device, a name
// typed on its keyboard for a new one, create, cancel. The back key cancels the sign-in too.
struct AccountChooserScreen {
    static constexpr int kSlots = 4;
    SceneObject* root = nullptr;  // the screen of the chooser's menu state
    SceneObject* panel = nullptr; // shown while a sign-in waits for a choice
    AccountChooser* chooser = nullptr;
    std::array<Button*, kSlots> accounts{};
    std::array<TextLabel*, kSlots> accountNames{};
    TextLabel* name = nullptr; // the typed name
    TextLabel* message = nullptr;
    std::vector<Button*> keys; // the letters A to Z, then space
    Button* erase = nullptr;
    Button* create = nullptr;
    Button* cancel = nullptr;
};
AccountChooserScreen BuildAccountChooserScreen(SceneContext& ctx);

class CloudAccountPanel;
class CloudKeyboard;

// The cloud account screen a sign-in waits on when a cloud service is configured: the e-mail,
// password and (for a new account) name fields, typed on its keyboard of three pages or on
// real keys; sign in, create account, cancel, and the service's answer. The back key cancels.
struct CloudAccountScreen {
    SceneObject* root = nullptr;  // the screen of the cloud account's menu state
    SceneObject* panel = nullptr; // shown while a sign-in waits for the player
    CloudAccountPanel* controller = nullptr;
    CloudKeyboard* keyboard = nullptr;
    Button* email = nullptr; // the fields: a tap gives them the focus
    Button* password = nullptr;
    Button* name = nullptr;
    TextLabel* emailText = nullptr;
    TextLabel* passwordText = nullptr; // dots
    TextLabel* nameText = nullptr;
    TextLabel* message = nullptr;
    std::vector<Button*> keys; // the page's 28 characters, in CloudKeyboard::PageKeys order
    Button* lower = nullptr;   // the pages
    Button* upper = nullptr;
    Button* signs = nullptr;
    Button* space = nullptr;
    Button* erase = nullptr;
    Button* signIn = nullptr;
    Button* create = nullptr;
    Button* cancel = nullptr;
};
CloudAccountScreen BuildCloudAccountScreen(SceneContext& ctx);

// The rank list: the player's best values, ten rows of the board, the ranking filters (score
// or performance), the range arrows ("GLOBAL", "SIMILAR RANKING") and the submit button.
struct RankListScreen {
    SceneObject* root = nullptr;
    RankList* rankList = nullptr;
    SceneObject* signedIn = nullptr;
    SceneObject* signedOut = nullptr;
    SceneObject* rows = nullptr; // the list: one child per row shown
    ToggleGroup* filters = nullptr;
    Toggle* byScore = nullptr;
    Toggle* byPerformance = nullptr;
    Button* rangeBack = nullptr;
    Button* rangeNext = nullptr;
    TextLabel* range = nullptr;
    Button* submit = nullptr;
    TextLabel* submitText = nullptr;
    TextLabel* yourScore = nullptr;
    TextLabel* yourPerformance = nullptr;
    SceneObject* syncFailed = nullptr;
    SceneObject* syncing = nullptr;
    SceneObject* synced = nullptr;
    Button* back = nullptr;
};
RankListScreen BuildRankListScreen(SceneContext& ctx);

// The yellow start-up cover: built last, so it lies over everything.
SceneObject& BuildStartupCover(SceneContext& ctx);

} // namespace scene
} // namespace dl
