#pragma once
// The whole game as one scene, as the engine's editor would hold it: every object and
// component with its configured fields, in the start-up order the game relies on:
//   1. the player state (it loads the save as it wakes, before anything reads it),
//   2. the batch scheduler (it survives scene changes),
//   3. the build settings (settings.json in the data folder, or the defaults),
//   4. the interface root with the display driver (it raises the start-up cover as it wakes),
//   5. the graphics settings,
//   6. the ads service's initialisation, the sign-in configuration and the account controller
//      (silent sign-in and its half-second refresher as it starts),
//   7. the world, the ship and the run state, then every screen, then the cover on top.
// The run state starts in the Menu state with the main menu showing and the track streaming
// behind it.
// The services (store, sign-in, identity, cloud database, ads, share sheet) are the front-end's
// to install before the scene is built (app/common/GameServices.h); without them each feature
// logs its absence and stays off.
//
// Adding a screen: see Screens.h (its builder) and MenuGraph.h (its state); build it in
// BuildMainScene after the screens it opens from, and keep its controls in MainScene.
#include "scene/RunScene.h"
#include "scene/Screens.h"

namespace dl {

class AdsInitializer;
class Canvas;
class EventSystem;
class GraphicsSettings;
class LoginHandler;
class UIDriver;

namespace scene {

class BuildSettings;
class ScreenSwitcher;

struct MainScene {
    RunScene run; // the world, the ship, the run state, the menu state machine, the player state
    SceneObject* canvas = nullptr;
    UIDriver* ui = nullptr;
    EventSystem* events = nullptr;
    ScreenSwitcher* screens = nullptr;
    BuildSettings* settings = nullptr;
    GraphicsSettings* graphics = nullptr;
    AdsInitializer* ads = nullptr;
    LoginHandler* login = nullptr; // the account controller, active from the start

    MainMenuScreen mainMenu;
    WalletBar wallet;
    InRunScreen inRun;
    PauseScreen pause;
    DeadScreen dead;
    HangarScreen hangar;
    UpgradeScreen upgrades;
    PremiumShopScreen premiumShop;
    SettingsScreen settingsScreen;
    ThankYouScreen thankYou;
    AccountScreen account;
    AccountChooserScreen accountChooser;
    CloudAccountScreen cloudAccount;
    RankListScreen rankList;
    SceneObject* cover = nullptr;
};

// Builds the main scene in the runtime. Objects belong to the runtime; the pointers stay
// valid while their objects live.
MainScene BuildMainScene(Runtime& runtime);

} // namespace scene
} // namespace dl
