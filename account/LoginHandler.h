#pragma once
// The account controller and screen: silent sign-in at start, the sign-in and sign-out buttons,
// a half-second watch that keeps the screen in step with the sign-in, the local and cloud save
// panels, the sync state mark, the last-sync label, the profile picture, the user id reveal,
// and the cloud sync rules with the sync, upload and download buttons. It must be active from
// the start of the game, screen open or not: the save request reaches the automatic sync
// through it.
#include "core/GlobalsRegistry.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Component.h"
#include "platform/ImageDownload.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "progression/Timestamp.h"

namespace dl {

class Button;
class Image;
class SceneObject;
class TextLabel;

// A picture made from a whole texture.
struct ProfileSprite {
    std::shared_ptr<const Texture> texture;
    float width = 0, height = 0; // texture pixels
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
};

class LoginHandler : public Component {
public:
    enum class CloudSycingSate : std::int32_t { None = 0, Failed = 1, Syncing = 2, Done = 3 };

    // The name the picture places are given while they show the profile picture; the renderer
    // draws userProfilePicSprite for it.
    static constexpr const char* kProfilePictureSprite = "userProfilePic";

    // --- configured in the scene, in this order ---
    Ref<Image> profilePicImage, profileEmptyPicImage;
    Ref<Image> profilePicImage2, profileEmptyPicImage2;
    Ref<TextLabel> usernameText;
    Ref<TextLabel> syncTimeText;
    Ref<TextLabel> userIDText;
    Ref<TextLabel> localSaveTime, localSaveScore, LocalSaveCoin;
    Ref<TextLabel> cloudSaveTime, cloudSaveScore, cloudSaveCoin;
    Ref<Button> syncSaveButton, uploadSaveButton, downloadSaveButton;
    Ref<Button> logInGoogleButton, logInGameCenterButton, logOutButton;
    Ref<SceneObject> logInGameCenterGO, logInGoogleGO;
    Ref<SceneObject> userLoggedInGO, userLoggedOutGO;
    Ref<SceneObject> profileInfoGO;
    Ref<SceneObject> syncFailedImageGO, syncingImageGO, syncedImageGO;
    Ref<SceneObject> userIDGO;
    Ref<SceneObject> cloudAutoSyncOKGO, cloudAutoSyncNotOKGO, cloudAutoSyncNotOKIndicatorGO;

    static inline std::shared_ptr<const ProfileSprite> userProfilePicSprite;
    std::int32_t showUserID = 0;
    static inline Ref<LoginHandler> loginHandler;
    static inline bool userIsLoggedIn = false;
    static inline bool cloudAutoSyncOK = true;

    // The platform's game-services player picture; unset (no game services on this platform)
    // or returning nothing reads as no picture.
    static inline std::function<std::shared_ptr<const Texture>()> localUserPicture;

    // --- sign-in (the buttons and the start step) ---
    void SilentLogIn();
    void LogINGoogle();
    void LogINGameCenter() {}
    void LogOUT();
    void UserLoggedIn();
    void UserLoggedOut();
    Routine LoginMenuRefresher();
    void OnLoginMenuEnable() { UpdateSavesInfo(); }
    void OnLoginMenuDisable();

    // --- displays ---
    void UpdateSavesInfo();
    void SetSyncingState(CloudSycingSate state);
    void SetLastSyncedTime(Timestamp t);
    void SetProfileImage(std::shared_ptr<const Texture> texture);
    Routine SetProfileImageFromURL(std::string url);
    void CloudButtonsInteractible(bool on);
    void ShowUserID(bool reset);

    // --- cloud sync ---
    // Reads the cloud signature and uploads, downloads or marks automatic sync impossible.
    // Nothing at all while nobody is signed in.
    Routine TryAutoCloudSync();
    void SetCloudAutoSyncOK(bool isOK);
    void SyncSave();
    void UploadSave();
    void DownloadSave();

    // The last-sync label's text for an upload time `t` at `nowUtc` (both UTC).
    [[nodiscard]] static std::string LastSyncedText(Timestamp t, Timestamp nowUtc);

    // The process-wide fields back to process start. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Routine SilentLogInRoutine();
    Routine LogINGoogleRoutine();
    Routine UploadSaveRoutine();
    Routine DownloadSaveRoutine();
    Routine SyncSaveRoutine();
    Routine AutoSyncAfterSignIn();
    void RefreshOnce();
};

} // namespace dl
