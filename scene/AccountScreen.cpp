// The account screen: the account controller's displays and buttons. The controller lives on
// its own object from the start of the game (BuildMainScene); this builder configures it.
#include "account/LoginHandler.h"
#include "account/LoginMenuRepeater.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// A button that calls one operation of the account controller.
Button& LoginButton(SceneObject& parent, const char* name, const char* caption, const Place& place,
                    LoginHandler& handler, void (LoginHandler::*operation)(), float fontSize = 64,
                    Color color = palette::kButton) {
    // The callback holds a Ref instead of the plain reference and asks it for the handler at each
    // press, so a press that finds no handler does nothing.
    Ref<LoginHandler> ref(handler);
    return MakeButton(
        parent, name, caption, place,
        [ref, operation] {
            if (LoginHandler* h = ref.Get())
                (h->*operation)();
        },
        fontSize, color);
}

SceneObject& Group(SceneObject& parent, const char* name) {
    // A group adds no picture of its own. It gives its children one parent, so a single SetActive
    // call shows or hides them together, as the signed-in and signed-out halves of the screen
    // need.
    SceneObject& group = parent.GetRuntime().CreateObject(name, &parent);
    Stretch(group);
    return group;
}

// A picture place: the picture and its placeholder on the same spot.
void PicturePlace(SceneObject& parent, const char* name, const Place& place, Image** picture,
                  Image** placeholder) {
    // Both panels take the same place, so only one of them should be active at a time. The
    // placeholder is made first and left active.
    SceneObject& empty = Panel(parent, std::string(name) + "Empty", place, palette::kButtonQuiet);
    *placeholder = empty.GetComponent<Image>();
    SceneObject& pic = Panel(parent, name, place, palette::kText);
    *picture = pic.GetComponent<Image>();
    // The picture starts hidden and the placeholder shows through until something swaps the two.
    pic.SetActive(false);
}

// The labels of one save panel that change while the game runs. The title and the captions are
// fixed once built, so they are not handed back.
struct SavePanel {
    TextLabel* time = nullptr;
    TextLabel* credits = nullptr;
    TextLabel* coins = nullptr;
};

SavePanel MakeSavePanel(SceneObject& parent, const char* name, const char* title,
                        const Place& place) {
    // The places below are measured inside this panel, not the screen. The lowest row starts at
    // 370 and is 80 high, so it ends at 450; a panel shorter than that would let it hang out.
    SceneObject& panel = Panel(parent, name, place, palette::kPanel);
    SavePanel p;
    Label(panel, "Title", title, Top(0, 30, 600, 80), 52, palette::kAccent);
    p.time = &Label(panel, "Time", "", Top(0, 130, 600, 80), 40, palette::kDim);
    Label(panel, "CreditsCaption", "CREDITS", TopLeft(30, 250, 260, 80), 40, palette::kDim);
    p.credits = &Label(panel, "Credits", "0", TopRight(30, 250, 300, 80), 48);
    Label(panel, "CoinsCaption", "COINS", TopLeft(30, 370, 260, 80), 40, palette::kDim);
    p.coins = &Label(panel, "Coins", "0", TopRight(30, 370, 300, 80), 48);
    return p;
}

} // namespace

AccountScreen BuildAccountScreen(SceneContext& ctx) {
    AccountScreen a;
    a.root = &ctx.Screen("AccountScreen", {std::string(N::AccountMenuState)});
    SceneObject& root = *a.root;
    // ctx.login must be set before this builder runs, because it is dereferenced here without a
    // check and every control below is bound to it.
    LoginHandler& h = *ctx.login;
    a.handler = &h;
    root.AddComponent<LoginMenuRepeater>().loginHandler = h;

    Label(root, "Title", "ACCOUNT", Top(0, 160, 1000, 140), 100, palette::kAccent);
    PicturePlace(root, "ProfilePicture", Top(-480, 330, 200, 200), &a.picture, &a.emptyPicture);
    a.username = &Label(root, "Username", "No Account", Top(120, 370, 860, 120), 64);
    a.autoSyncWarning =
        &Label(root, "AutoSyncWarning", "!", TopRight(60, 370, 100, 120), 90, palette::kAccent)
             .Owner();
    // It starts hidden; the controller receives this object at the end as
    // cloudAutoSyncNotOKIndicatorGO.
    a.autoSyncWarning->SetActive(false);
    // The sync mark: one of three words in one place.
    auto mark = [&](const char* name, const char* text, Color color) {
        // The three words share one place, so two active at once would be drawn over each other.
        // All of them start inactive, which leaves the line blank until a sync state is shown.
        SceneObject& o = Label(root, name, text, Top(0, 540, 1000, 80), 48, color).Owner();
        o.SetActive(false);
        // `o` refers to an object that lives in the scene, so its address stays good after the
        // lambda returns.
        return &o;
    };
    a.syncFailed = mark("SyncFailed", "SYNC FAILED", {1, 0.35f, 0.3f, 1});
    a.syncing = mark("Syncing", "SYNCING...", palette::kDim);
    a.synced = mark("Synced", "SYNCED", {0.4f, 0.9f, 0.5f, 1});

    // Signed out: why to sign in, and the sign-in controls.
    a.signedOut = &Group(root, "SignedOut");
    // The hint has a group of its own inside the signed-out group. It disappears with its parent,
    // but the controller also gets it as profileInfoGO and can switch it without touching the
    // sign-in buttons.
    SceneObject& info = Group(*a.signedOut, "ProfileInfo");
    Label(info, "Hint", "Sign in to keep your save in the cloud\nand to join the rank list.",
          Top(0, 660, 1200, 160), 44, palette::kDim);
    a.signIn = &LoginButton(*a.signedOut, "LogInGoogleButton", "SIGN IN", Top(0, 900, 1000, 220), h,
                            &LoginHandler::LogINGoogle, 80);
    MarkDefault(a.signIn->Owner());
    a.signIn->Owner().SetActive(false); // the controller shows it as it starts
    a.gameCenter =
        &LoginButton(*a.signedOut, "LogInGameCenterButton", "GAME CENTER", Top(0, 1160, 1000, 180),
                     h, &LoginHandler::LogINGameCenter, 60, palette::kButtonQuiet);
    a.gameCenter->Owner().SetActive(false); // nothing shows it

    // Signed in: the two saves, the last sync, and what can be done with them.
    a.signedIn = &Group(root, "SignedIn");
    SceneObject& in = *a.signedIn;
    // One function lays out both panels, so the rows of the two saves line up and can be compared
    // across. They end at 640 + 480 = 1120, which leaves 50 units above the LAST SYNC row at 1170.
    const SavePanel local =
        MakeSavePanel(in, "LocalSave", "THIS DEVICE", TopLeft(60, 640, 640, 480));
    const SavePanel cloud = MakeSavePanel(in, "CloudSave", "CLOUD", TopRight(60, 640, 640, 480));
    a.localTime = local.time;
    a.localCredits = local.credits;
    a.localCoins = local.coins;
    a.cloudTime = cloud.time;
    a.cloudCredits = cloud.credits;
    a.cloudCoins = cloud.coins;
    Label(in, "LastSyncCaption", "LAST SYNC", TopLeft(60, 1170, 400, 80), 44, palette::kDim);
    a.lastSync = &Label(in, "LastSync", "Unknown", TopRight(60, 1170, 840, 80), 44);
    // This line and the next share one place and say opposite things, so at most one may be
    // active. Both are hidden below until the sync state is known.
    a.autoSyncOk =
        &Label(in, "AutoSyncOK", "Automatic sync is on.", Top(0, 1280, 1300, 80), 40, palette::kDim)
             .Owner();
    a.autoSyncNotOk = &Label(in, "AutoSyncNotOK", "Saves differ: choose upload or download.",
                             Top(0, 1280, 1300, 80), 40, palette::kAccent)
                           .Owner();
    a.autoSyncOk->SetActive(false);
    a.autoSyncNotOk->SetActive(false);
    a.sync = &LoginButton(in, "SyncButton", "SYNC", Top(0, 1400, 1000, 180), h,
                          &LoginHandler::SyncSave, 64);
    MarkDefault(a.sync->Owner());
    a.upload = &LoginButton(in, "UploadButton", "UPLOAD", TopLeft(120, 1620, 580, 160), h,
                            &LoginHandler::UploadSave, 56);
    a.download = &LoginButton(in, "DownloadButton", "DOWNLOAD", TopRight(120, 1620, 580, 160), h,
                              &LoginHandler::DownloadSave, 56);
    a.signOut = &LoginButton(in, "LogOutButton", "SIGN OUT", Top(0, 1840, 1000, 150), h,
                             &LoginHandler::LogOUT, 56, palette::kButtonQuiet);
    // LoginButton accepts only operations without arguments, and ShowUserID takes one, so this
    // button builds its own callback with the same Ref lookup.
    Ref<LoginHandler> ref(h);
    a.playerId = &MakeButton(
        in, "PlayerIdButton", "PLAYER ID", Top(0, 2040, 600, 120),
        [ref] {
            if (LoginHandler* handler = ref.Get())
                handler->ShowUserID(false);
        },
        44, palette::kButtonQuiet);
    a.userId = &Label(in, "UserID", "User ID: unknow", Top(0, 2180, 1360, 80), 36, palette::kDim);
    a.userId->Owner().SetActive(false);
    // Only this half is turned off while the signed-out half stays on, so the screen opens as
    // signed out until the controller swaps the two groups.
    a.signedIn->SetActive(false);
    a.back = &ctx.TriggerButton(root, "BackButton", "BACK", Bottom(0, 40, 600, 150), N::Back);

    // From here the controller's fields are pointed at the widgets built above. A new widget that
    // the controller has to drive needs a line here as well as a member in AccountScreen.
    h.profilePicImage = a.picture;
    h.profileEmptyPicImage = a.emptyPicture;
    // The second picture place sits on the main menu's account button (BuildMainScene).
    h.usernameText = a.username;
    h.syncTimeText = a.lastSync;
    h.userIDText = a.userId;
    h.localSaveTime = a.localTime;
    // The controller's score fields take the labels captioned CREDITS, here and for the cloud save
    // below. Swapping them with the coin fields would still compile, as all of them are text
    // labels.
    h.localSaveScore = a.localCredits;
    h.LocalSaveCoin = a.localCoins;
    h.cloudSaveTime = a.cloudTime;
    h.cloudSaveScore = a.cloudCredits;
    h.cloudSaveCoin = a.cloudCoins;
    h.syncSaveButton = a.sync;
    h.uploadSaveButton = a.upload;
    h.downloadSaveButton = a.download;
    h.logInGoogleButton = a.signIn;
    h.logInGameCenterButton = a.gameCenter;
    h.logOutButton = a.signOut;
    // The controller gets each sign-in button twice: as a Button above, and here as the scene
    // object that carries it, which is what SetActive works on.
    h.logInGameCenterGO = a.gameCenter->Owner();
    h.logInGoogleGO = a.signIn->Owner();
    h.userLoggedInGO = a.signedIn;
    h.userLoggedOutGO = a.signedOut;
    h.profileInfoGO = info;
    h.syncFailedImageGO = a.syncFailed;
    h.syncingImageGO = a.syncing;
    h.syncedImageGO = a.synced;
    h.userIDGO = a.userId->Owner();
    h.cloudAutoSyncOKGO = a.autoSyncOk;
    h.cloudAutoSyncNotOKGO = a.autoSyncNotOk;
    h.cloudAutoSyncNotOKIndicatorGO = a.autoSyncWarning;
    return a;
}

} // namespace dl::scene
