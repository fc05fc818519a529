/*
 * Drives the account screen and decides when saves move to or from the cloud. Sign-in routines
 * fill CloudSaveSignIn, and UserLoggedIn or UserLoggedOut then brings the screen and
 * `userIsLoggedIn` into line; a repeating refresh catches identity changes that came another way.
 * Signing in starts TryAutoCloudSync, which compares the local and cloud save ids and times and
 * starts an upload, a download or neither. The transfers report through flags in SaveSystem, read
 * after each wait.
 */
#include "account/LoginHandler.h"

#include "account/CloudSaveSignIn.h"
#include "account/DeviceCulture.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"

namespace dl {
namespace {

using G = Variables::Globals;

// 2000-01-01 00:00:00: a cloud time before it is no upload at all (the never timestamp).
constexpr std::int64_t kYear2000Ticks = 630822816000000000;
// Dividing ticks by this gives a day number, so two times fall on the same day when the quotients
// are equal.
constexpr std::int64_t kTicksPerDay = 864000000000;

// This and the helpers below skip references that yield no object, so a scene may leave them
// unset.
void Show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get())
        o->SetActive(shown);
}
void SetText(const Ref<TextLabel>& label, std::string_view text) {
    if (TextLabel* l = label.Get())
        l->SetText(text);
}
void SetNumber(const Ref<TextLabel>& label, std::int64_t value) {
    if (TextLabel* l = label.Get())
        l->SetInteger(value);
}
void SetInteractable(const Ref<Button>& button, bool on) {
    if (Button* b = button.Get())
        b->interactable = on;
}

// Two ids name the same lineage when both are present and equal.
bool SameLineage() {
    // Two empty ids do not count as a match: with no cloud id there is nothing to compare.
    return !G::cloudSaveID.empty() && G::cloudSaveID == G::saveID;
}

} // namespace

void LoginHandler::Reset() {
    userProfilePicSprite.reset();
    loginHandler.Reset();
    userIsLoggedIn = false;
    cloudAutoSyncOK = true;
    localUserPicture = {};
}

void LoginHandler::Awake() {
    // The latest handler to awake takes over. The hook looks it up at each call instead of
    // capturing `this`, so it does not hold on to a destroyed component.
    loginHandler = this;
    // The save request reaches the automatic sync through here. Before anyone is signed in
    // (the start-up load saves before this controller exists) it does nothing at all.
    Variables::Hooks::tryAutoCloudSync = [] {
        if (!userIsLoggedIn)
            return;
        if (LoginHandler* handler = loginHandler.Get())
            handler->StartRoutine(handler->TryAutoCloudSync());
    };
}

void LoginHandler::Start() {
    SilentLogIn();
    StartRoutine(LoginMenuRefresher());
    Show(logInGoogleGO, true);
}

void LoginHandler::OnDestroy() {
    // A handler that has been replaced must not remove its successor's reference and hook.
    if (loginHandler.Get() == this || !loginHandler) {
        loginHandler.Reset();
        Variables::Hooks::tryAutoCloudSync = {};
    }
}

// --- sign-in ---

void LoginHandler::SilentLogIn() {
    StartRoutine(SilentLogInRoutine());
}

// A failed silent attempt leaves the sync mark alone, unlike the button's routine, because the
// player asked for nothing.
Routine LoginHandler::SilentLogInRoutine() {
    if (userIsLoggedIn)
        co_return;
    co_await CloudSaveSignIn::Google::SilentLogIn();
    if (CloudSaveSignIn::Google::loggedIn)
        co_await CloudSaveSignIn::Google::CloudLogIn();
    if (CloudSaveSignIn::userID)
        UserLoggedIn();
}

void LoginHandler::LogINGoogle() {
    StartRoutine(LogINGoogleRoutine());
}

Routine LoginHandler::LogINGoogleRoutine() {
    // Returning before the mark is set keeps a repeated press from leaving "syncing" on screen.
    if (userIsLoggedIn)
        co_return;
    SetSyncingState(CloudSycingSate::Syncing);
    co_await CloudSaveSignIn::Google::LogIn();
    if (CloudSaveSignIn::Google::loggedIn)
        co_await CloudSaveSignIn::Google::CloudLogIn();
    // The sign-in routines log failures and end normally, so `userID` is what tells success.
    // UserLoggedIn clears the syncing mark itself.
    if (CloudSaveSignIn::userID)
        UserLoggedIn();
    else
        SetSyncingState(CloudSycingSate::Failed);
}

void LoginHandler::LogOUT() {
    if (!userIsLoggedIn)
        return;
    // The identity goes first, then the Google account, then the screen. All of it happens in one
    // call, so the periodic refresh finds both states already in agreement.
    CloudSaveSignIn::CloudLogOut();
    if (CloudSaveSignIn::Google::loggedIn)
        CloudSaveSignIn::Google::LogOut();
    UserLoggedOut();
}

void LoginHandler::UserLoggedIn() {
    // Must be set before TryAutoCloudSync starts, since that routine ends at once while this is
    // false.
    userIsLoggedIn = true;
    SetText(usernameText, CloudSaveSignIn::displayName.value_or(std::string()));
    // The provider's photo is preferred; the platform's player picture is asked for only when
    // there is no photo address.
    if (CloudSaveSignIn::photoUrl)
        StartRoutine(SetProfileImageFromURL(*CloudSaveSignIn::photoUrl));
    else
        SetProfileImage(localUserPicture ? localUserPicture() : nullptr);
    SetSyncingState(CloudSycingSate::None);
    Show(userLoggedOutGO, false);
    Show(profileInfoGO, false);
    Show(userLoggedInGO, true);
    Show(cloudAutoSyncNotOKIndicatorGO, !cloudAutoSyncOK);
    Log("Loding Last Sync Time");
    StartRoutine(TryAutoCloudSync());
}

void LoginHandler::UserLoggedOut() {
    userIsLoggedIn = false;
    SetText(usernameText, "No Account");
    SetProfileImage(nullptr);
    SetSyncingState(CloudSycingSate::None);
    Show(userLoggedOutGO, true);
    Show(profileInfoGO, true);
    Show(userLoggedInGO, false);
    Show(cloudAutoSyncNotOKIndicatorGO, false);
    // Forgets the former player's cloud save, so its time and id are not weighed against the local
    // save at the next sign-in.
    G::lastCloudSyncTime = Timestamp::Never();
    G::cloudSaveID.clear();
}

Routine LoginHandler::LoginMenuRefresher() {
    for (;;) {
        RefreshOnce();
        // Waits in real seconds, and after the refresh, so the first pass does not wait.
        co_await WaitRealSeconds{0.5f};
    }
}

void LoginHandler::RefreshOnce() {
    // Compares this class's flag with the published identity and repairs a mismatch in either
    // direction.
    if (!userIsLoggedIn && CloudSaveSignIn::userID)
        UserLoggedIn();
    if (userIsLoggedIn && !CloudSaveSignIn::userID)
        UserLoggedOut();
    // The platform's picture may not be ready at sign-in, so it is asked for again on each pass
    // until one is there. A player with a photo address is left to the download.
    if (userIsLoggedIn && CloudSaveSignIn::userID && !CloudSaveSignIn::photoUrl &&
        !userProfilePicSprite && localUserPicture)
        if (auto picture = localUserPicture())
            SetProfileImage(std::move(picture));
    // Labels are rewritten only while visible; the two save panels also need the "not OK" object
    // to be active.
    if (SceneObject* in = userLoggedInGO.Get(); in && in->ActiveInHierarchy()) {
        SetLastSyncedTime(G::lastCloudSyncTime);
        if (SceneObject* notOk = cloudAutoSyncNotOKGO.Get(); notOk && notOk->ActiveInHierarchy())
            UpdateSavesInfo();
    }
}

void LoginHandler::OnLoginMenuDisable() {
    // Clears a leftover mark and starts the user id tap count over, so the next opening begins
    // fresh.
    SetSyncingState(CloudSycingSate::None);
    ShowUserID(true);
}

// --- displays ---

void LoginHandler::UpdateSavesInfo() {
    const DeviceCulture& culture = DeviceCulture::Current();
    // Both times as stored (UTC), not converted to local time.
    SetText(localSaveTime, culture.Format(G::lastLocalSaveTime.ticks, culture.generalPattern));
    SetNumber(localSaveScore, G::commonCurrency);
    SetNumber(LocalSaveCoin, G::premiumCurrency);
    SetText(cloudSaveTime, culture.Format(G::lastCloudSyncTime.ticks, culture.generalPattern));
    SetNumber(cloudSaveScore, G::cloudCommonCurrency);
    SetNumber(cloudSaveCoin, G::cloudPremiumCurrency);
}

// At most one mark shows at a time; None hides all three.
void LoginHandler::SetSyncingState(CloudSycingSate state) {
    Show(syncFailedImageGO, state == CloudSycingSate::Failed);
    Show(syncingImageGO, state == CloudSycingSate::Syncing);
    Show(syncedImageGO, state == CloudSycingSate::Done);
}

std::string LoginHandler::LastSyncedText(Timestamp t, Timestamp nowUtc) {
    // Subtracts as integers first, because whole tick counts are too large for a double to hold
    // exactly. A time ahead of `nowUtc` gives a negative age and reads as "Few seconds ago".
    const double ago = static_cast<double>(nowUtc.ticks - t.ticks) / static_cast<double>(10000000);
    if (ago < 10)
        return "Few seconds ago";
    if (ago < 60)
        return "Last minute";
    if (ago < 600)
        return "Few minutes ago";
    if (ago < 3600)
        return "Last hour";
    const DeviceCulture& culture = DeviceCulture::Current();
    const Timestamp local = t.ToLocal();
    const Timestamp today = nowUtc.ToLocal();
    // Reached only from one hour on. An upload at 08:05 seen at 14:00 local time gives "Today
    // 08:05"; one at 23:30 seen at 01:00 gets its date instead.
    if (!t.IsNever() && local.ticks / kTicksPerDay == today.ticks / kTicksPerDay)
        return "Today " + culture.Format(local.ticks, "HH:mm");
    // Catches the never timestamp before it could be printed as a date.
    if (t.ticks < kYear2000Ticks)
        return "Unknown";
    return culture.Format(local.ticks, "dd. MMMM yyyy");
}

void LoginHandler::SetLastSyncedTime(Timestamp t) {
    SetText(syncTimeText, LastSyncedText(t, Timestamp::NowUtc()));
}

void LoginHandler::SetProfileImage(std::shared_ptr<const Texture> texture) {
    // Taken before the move below, which leaves `texture` null; the later loops still need the
    // answer.
    const bool shown = texture != nullptr;
    if (texture) {
        auto sprite = std::make_shared<ProfileSprite>();
        sprite->width = static_cast<float>(texture->width);
        sprite->height = static_cast<float>(texture->height);
        sprite->texture = std::move(texture);
        userProfilePicSprite = std::move(sprite);
    } else {
        userProfilePicSprite.reset();
    }
    for (const Ref<Image>* place : {&profilePicImage, &profilePicImage2})
        if (Image* image = place->Get()) {
            image->sprite = shown ? kProfilePictureSprite : "";
            image->SetEnabled(shown);
        }
    // Placeholders are switched opposite to the picture, so each place shows one or the other.
    for (const Ref<Image>* placeholder : {&profileEmptyPicImage, &profileEmptyPicImage2})
        if (Image* image = placeholder->Get())
            image->SetEnabled(!shown);
}

// The address is taken by value: the routine outlives the call, and a sign-out clears the field it
// came from.
Routine LoginHandler::SetProfileImageFromURL(std::string url) {
    ImageDownload* download = ImageDownload::Current();
    if (!download) {
        Log("Could not load profile pic from URL");
        co_return;
    }
    // Remembered before the wait. If it is 1 here and a sign-out makes it 2, the finished picture
    // is dropped.
    const std::uint64_t identity = CloudSaveSignIn::identityGeneration;
    Operation<TextureResponse> request = download->GetTexture(url);
    co_await request;
    const TextureResponse& response = request.Result();
    // On failure the picture already shown stays.
    if (response.result != WebRequestResult::Success || !response.texture) {
        Log("Could not load profile pic from URL");
        co_return;
    }
    // A picture that arrives after its player signed out is nobody's to show.
    if (identity == CloudSaveSignIn::identityGeneration)
        SetProfileImage(response.texture);
}

void LoginHandler::CloudButtonsInteractible(bool on) {
    for (const Ref<Button>* button : {&syncSaveButton, &uploadSaveButton, &downloadSaveButton,
                                      &logInGoogleButton, &logInGameCenterButton, &logOutButton})
        SetInteractable(*button, on);
}

void LoginHandler::ShowUserID(bool reset) {
    if (reset) {
        showUserID = 0;
        Show(userIDGO, false);
        SetText(userIDText, "User ID: unknow");
        return;
    }
    // Four calls only count, 1 to 4, and the fifth reveals the id and copies it to the clipboard.
    // The count then stays at 4, so further calls reveal and copy again until a reset.
    if (showUserID >= 4) {
        SetText(userIDText, "User ID: " + CloudSaveSignIn::userID.value_or(std::string()));
        Show(userIDGO, true);
        if (CloudSaveSignIn::userID)
            Application::SetClipboard(*CloudSaveSignIn::userID);
    } else {
        ++showUserID;
    }
}

// --- cloud sync ---

Routine LoginHandler::TryAutoCloudSync() {
    if (!userIsLoggedIn)
        co_return;
    // The signature must arrive first: the labels and the decision below both use the cloud time
    // and id as they stand after this wait.
    co_await Variables::CloudLoadSignature();
    SetLastSyncedTime(G::lastCloudSyncTime);
    UpdateSavesInfo();
    // Without a good signature the times cannot be compared, so nothing is transferred.
    if (!SaveSystem::lastCloudSignatureOK)
        co_return;
    // Within one lineage the newer side wins: cloud 12:00 against local 11:00 downloads, the
    // reverse uploads. Across lineages neither side may overwrite the other automatically, so the
    // choice is left to the player's buttons.
    if (SameLineage() && G::lastCloudSyncTime > G::lastLocalSaveTime)
        DownloadSave();
    else if (SameLineage() && G::lastCloudSyncTime < G::lastLocalSaveTime)
        UploadSave();
    else if (G::lastCloudSyncTime.ticks >= kYear2000Ticks)
        SetCloudAutoSyncOK(false); // another lineage, or exactly the local time
    else
        UploadSave(); // the cloud holds no save yet
}

void LoginHandler::SetCloudAutoSyncOK(bool isOK) {
    cloudAutoSyncOK = isOK;
    Show(cloudAutoSyncOKGO, isOK);
    Show(cloudAutoSyncNotOKGO, !isOK);
    // The indicator also needs a signed-in player; UserLoggedIn shows it again from the stored
    // flag.
    Show(cloudAutoSyncNotOKIndicatorGO, !isOK && userIsLoggedIn);
}

void LoginHandler::UploadSave() {
    if (userIsLoggedIn)
        StartRoutine(UploadSaveRoutine());
}

Routine LoginHandler::UploadSaveRoutine() {
    CloudButtonsInteractible(false);
    // Taken before the save, to see afterwards whether the cloud time moved.
    const Timestamp previous = G::lastCloudSyncTime;
    SetSyncingState(CloudSycingSate::Syncing);
    co_await Variables::CloudSave();
    SetLastSyncedTime(G::lastCloudSyncTime);
    CloudButtonsInteractible(true);
    // The flag alone is not enough: the sync time must also have advanced, or the upload counts as
    // failed.
    if (SaveSystem::lastCloudSaveOK && previous < G::lastCloudSyncTime) {
        SetSyncingState(CloudSycingSate::Done);
        SetCloudAutoSyncOK(true);
    } else {
        SetSyncingState(CloudSycingSate::Failed);
    }
}

void LoginHandler::DownloadSave() {
    if (userIsLoggedIn)
        StartRoutine(DownloadSaveRoutine());
}

// Keeps the buttons off while loading and turns them on again whatever the result. Success rests
// on the load flag alone, with no comparison of times.
Routine LoginHandler::DownloadSaveRoutine() {
    CloudButtonsInteractible(false);
    SetSyncingState(CloudSycingSate::Syncing);
    co_await Variables::CloudLoad();
    SetLastSyncedTime(G::lastCloudSyncTime);
    CloudButtonsInteractible(true);
    if (SaveSystem::lastCloudLoadOK) {
        SetSyncingState(CloudSycingSate::Done);
        // A completed transfer in either direction ends the conflict, so the warning goes away.
        SetCloudAutoSyncOK(true);
    } else {
        SetSyncingState(CloudSycingSate::Failed);
    }
}

void LoginHandler::SyncSave() {
    if (userIsLoggedIn)
        StartRoutine(SyncSaveRoutine());
}

Routine LoginHandler::SyncSaveRoutine() {
    CloudButtonsInteractible(false);
    SetSyncingState(CloudSycingSate::Syncing);
    // This wait covers the signature and the decision, not a transfer that follows: UploadSave and
    // DownloadSave start their own routines, which set the final mark.
    co_await TryAutoCloudSync();
    CloudButtonsInteractible(true);
    // Only the outcomes without a transfer are marked here: a bad signature, or automatic sync
    // marked impossible.
    if (!SaveSystem::lastCloudSignatureOK || !cloudAutoSyncOK)
        SetSyncingState(CloudSycingSate::Failed);
}

} // namespace dl
