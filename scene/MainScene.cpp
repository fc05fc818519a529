#include "scene/MainScene.h"

#include "account/CloudSaveSignIn.h"
#include "account/LoginHandler.h"
#include "core/GameFlow.h"
#include "core/UpdateManager.h"
#include "platform/Canvas.h"
#include "platform/EventSystem.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "presentation/GraphicsSettings.h"
#include "presentation/UIDriver.h"
#include "progression/ShipSelect.h"
#include "progression/ShopItemUpgrades.h"
#include "progression/Variables.h"
#include "scene/BuildSettings.h"
#include "scene/CanvasScaler.h"
#include "scene/SceneContext.h"
#include "scene/ScreenSwitcher.h"
#include "scene/World.h"
#include "social/AdsInitializer.h"
#include "social/Leaderboard.h"

namespace dl::scene {

namespace {

// The interface root: the canvas fitted to the screen, the menu state machine, the display
// driver, the safe area with the notch band above it, and the interface's sound source.
void BuildInterfaceRoot(SceneContext& ctx, MainScene& m) {
    Runtime& rt = ctx.rt;
    SceneObject& canvasObject = rt.CreateObject("Canvas");
    m.canvas = ctx.canvas = &canvasObject;
    auto& canvas = canvasObject.AddComponent<Canvas>();
    ctx.canvasRect = &canvasObject.AddComponent<ScreenRect>();
    canvasObject.AddComponent<CanvasScaler>().canvas = canvas;
    ctx.run.menu = &canvasObject.AddComponent<StateMachine>(MenuGraph());
    ctx.run.menu->useUnscaledTime = true; // menus move while the game is frozen
    m.ui = ctx.ui = &canvasObject.AddComponent<UIDriver>();
    ctx.uiAudio = &canvasObject.AddComponent<SoundSource>();
    ctx.uiAudio->outputGroup = "SFX";

    SceneObject& notch = rt.CreateObject("UINotch", &canvasObject);
    ScreenRect& notchRect = Layout(notch, {{0.5f, 1}, {0, 0}, {0, 40}});
    notchRect.anchorMin = {0, 1};
    notchRect.anchorMax = {1, 1};
    SceneObject& center = rt.CreateObject("UICenter", &canvasObject);
    ctx.center = &Stretch(center);

    SceneObject& events = rt.CreateObject("EventSystem");
    m.events = ctx.events = &events.AddComponent<EventSystem>();
    m.screens = ctx.switcher = &canvasObject.AddComponent<ScreenSwitcher>();
    ctx.switcher->menu = ctx.run.menu;
    ctx.switcher->uiDriver = ctx.ui;

    UIDriver& ui = *ctx.ui;
    ui.UIAnimator = ctx.run.menu;
    ui.eventSystem = ctx.events;
    ui.UICenter = ctx.center;
    ui.UINotch = notchRect;
}

// The ads service's initialisation, then sign-in: its configuration, and the account
// controller, which signs in silently and starts its half-second watch as it starts.
void BuildOnlineServices(SceneContext& ctx, const SettingsValues& settings) {
    Runtime& rt = ctx.rt;
    auto& ads = rt.CreateObject("AdsInitializer").AddComponent<AdsInitializer>();
    ads._androidGameId = settings.androidGameId;
    ads._iOsGameId = settings.iOSGameId;
    ads._testMode = settings.adsTestMode;
    ctx.ads = &ads;
    Leaderboard::platform = settings.leaderboardPlatform;
    rt.CreateObject("CloudSaveSignIn").AddComponent<CloudSaveSignIn>().webClientId =
        settings.webClientId;
    ctx.login = &rt.CreateObject("LoginHandler").AddComponent<LoginHandler>();
}

} // namespace

MainScene BuildMainScene(Runtime& rt) {
    MainScene m;
    SceneContext ctx(rt);
    Runtime::Construction building(rt);

    ctx.run.variables = &rt.CreateObject("Variables").AddComponent<Variables>();
    SceneObject& scheduler = rt.CreateObject("UpdateManager");
    scheduler.AddComponent<UpdateManager>();
    scheduler.SurviveSceneChange();
    m.settings = ctx.settings = &rt.CreateObject("BuildSettings").AddComponent<BuildSettings>();
    ctx.settings->EnsureLoaded(); // the components below are configured from it
    const SettingsValues& settings = ctx.settings->values;
    BuildInterfaceRoot(ctx, m);
    rt.DefineLayer(GraphicsSettings::kThrusterLayer);
    rt.DefineLayer(GraphicsSettings::kSideThrusterLayer);
    m.graphics = &rt.CreateObject("GraphicsSettings").AddComponent<GraphicsSettings>();
    BuildOnlineServices(ctx, settings);

    BuildWorld(ctx);
    ctx.ui->gameFlow = ctx.run.flow;

    // Screens, back to front.
    m.wallet = BuildWalletBar(ctx);
    m.mainMenu = BuildMainMenuScreen(ctx);
    m.inRun = BuildInRunScreen(ctx);
    m.pause = BuildPauseScreen(ctx);
    m.dead = BuildDeadScreen(ctx);
    m.hangar = BuildHangarScreen(ctx);
    m.upgrades = BuildUpgradeScreen(ctx);
    m.premiumShop = BuildPremiumShopScreen(ctx);
    m.settingsScreen = BuildSettingsScreen(ctx);
    m.account = BuildAccountScreen(ctx);
    m.accountChooser = BuildAccountChooserScreen(ctx);
    m.cloudAccount = BuildCloudAccountScreen(ctx);
    m.rankList = BuildRankListScreen(ctx);
    m.thankYou = BuildThankYouScreen(ctx);
    m.cover = &BuildStartupCover(ctx);

    // The player state refreshes the hangar and the upgrade rows once it has loaded.
    ctx.run.variables->Shipselect = m.hangar.select;
    ctx.run.variables->ShopItemUpgrades = m.upgrades.rows[0].item;
    // The profile picture's second place is on the main menu's account button.
    ctx.login->profilePicImage2 = m.mainMenu.picture;
    ctx.login->profileEmptyPicImage2 = m.mainMenu.emptyPicture;
    m.login = ctx.login;
    m.ads = ctx.ads;
    m.run = ctx.run;
    return m;
}

RunScene BuildRunScene(Runtime& rt) {
    return BuildMainScene(rt).run;
}

} // namespace dl::scene
