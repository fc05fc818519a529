/*
 * Makes the services the game reaches through the platform classes' current-instance slots, and
 * owns them while the slots hold plain pointers to them. Install always sets up the store, ads,
 * share sheet, web requests and picture download. Sign-in and the cloud follow only when the game
 * saves: a cloud URL in the settings file picks the remote set, and otherwise the embedded one is
 * made. In both sets the database is made before the identity, which is tied to it.
 */
#include "app/common/GameServices.h"

#include <optional>

#include "platform/AccountPicker.h"
#include "platform/Ads.h"
#include "platform/CloudDatabase.h"
#include "platform/Files.h"
#include "platform/GoogleSignIn.h"
#include "platform/IdentityService.h"
#include "platform/ImageDownload.h"
#include "platform/Log.h"
#include "platform/PasswordSignIn.h"
#include "platform/ShareSheet.h"
#include "platform/Store.h"
#include "platform/WebRequest.h"
#include "scene/BuildSettings.h"
#include "scene/Catalogue.h"
#include "services/AdsSimulator.h"
#include "services/CurlWebRequest.h"
#include "services/EmbeddedCloudDatabase.h"
#include "services/EmbeddedIdentity.h"
#include "services/LocalAccounts.h"
#include "services/RemoteAccounts.h"
#include "services/RemoteCloudDatabase.h"
#include "services/RemoteIdentity.h"
#include "services/ShareSheetSimulator.h"
#include "services/StoreSimulator.h"
#include "services/WebImageDownload.h"

namespace dl::app {

// Declared in the order they are made: the database before the identity that feeds it, and
// destroyed the other way round.
struct GameServices::Parts {
    StoreSimulator store{scene::StoreProducts()};
    AdsSimulator ads;
    ShareSheetSimulator share;
    CurlWebRequest web;
    // Members are initialized in the order they are declared, so `web` has to stand above the
    // download that is built on it.
    WebImageDownload pictures{web};
    // Stays empty unless the embedded set is made.
    std::string cloudFolder;
    // The next three pointers and the three remote ones are alternatives: Install makes one set at
    // most, and the pointers of the other stay null. Without saving all six are null.
    std::unique_ptr<EmbeddedCloudDatabase> cloud;
    std::unique_ptr<LocalAccounts> accounts;
    std::unique_ptr<EmbeddedIdentity> identity;
    std::unique_ptr<RemoteCloudDatabase> remoteCloud;
    std::unique_ptr<RemoteAccounts> remoteAccounts;
    std::unique_ptr<RemoteIdentity> remoteIdentity;
};

namespace {

// Local accounts, the embedded identity and the embedded cloud database for `cloudFolder`.
void MakeEmbedded(GameServices::Parts& p, const std::string& dataFolder,
                  const std::string& cloudFolder, const std::string& webClientId) {
    p.cloudFolder = cloudFolder;
    p.cloud = std::make_unique<EmbeddedCloudDatabase>(cloudFolder);
    p.accounts = std::make_unique<LocalAccounts>(dataFolder);
    std::string error;
    // A failed open is only logged: the identity and the database are still made and installed,
    // and the game goes on.
    if (!p.accounts->Open(&error))
        Log("Services: sign-in is off (" + error + ")");
    // The identity is given the local accounts' own public key and issuer, so the accounts have to
    // be made and opened before it.
    p.identity = std::make_unique<EmbeddedIdentity>(
        p.accounts->PublicKey(), std::string(LocalAccounts::kIssuer), webClientId);
    // The callback keeps a plain pointer. It stays good because `cloud` is declared above
    // `identity` in Parts and so is destroyed after the identity that holds the callback.
    EmbeddedCloudDatabase* db = p.cloud.get();
    p.identity->onUserChanged = [db](const std::optional<std::string>& uid) {
        db->SetSignedInUser(uid);
    };
    GoogleSignIn::SetCurrent(p.accounts.get());
    // This set has no password sign-in. Both this function and MakeRemote write all five slots,
    // null included, so a slot that one of them does not fill keeps nothing from before.
    PasswordSignIn::SetCurrent(nullptr);
    AccountPicker::SetCurrent(p.accounts.get());
    IdentityService::SetCurrent(p.identity.get());
    CloudDatabase::SetCurrent(p.cloud.get());
}

void MakeRemote(GameServices::Parts& p, Runtime& runtime, const std::string& url) {
    Log("Services: the cloud of " + url);
    p.remoteCloud = std::make_unique<RemoteCloudDatabase>(runtime, url);
    p.remoteAccounts = std::make_unique<RemoteAccounts>(runtime, url);
    // The identity takes a pointer to the remote database, which therefore has to exist already
    // and outlive it.
    p.remoteIdentity = std::make_unique<RemoteIdentity>(runtime, url, p.remoteCloud.get());
    GoogleSignIn::SetCurrent(p.remoteAccounts.get());
    PasswordSignIn::SetCurrent(p.remoteAccounts.get());
    AccountPicker::SetCurrent(nullptr);
    IdentityService::SetCurrent(p.remoteIdentity.get());
    CloudDatabase::SetCurrent(p.remoteCloud.get());
}

} // namespace

GameServices::GameServices() : parts_(std::make_unique<Parts>()) {}

GameServices::~GameServices() {
    // The body runs before parts_ is freed, so the parts can still be compared here. A slot that
    // something else has taken over since Install is left alone.
    if (Store::Current() == &parts_->store)
        Store::SetCurrent(nullptr);
    if (Ads::Current() == &parts_->ads)
        Ads::SetCurrent(nullptr);
    if (ShareSheet::Current() == &parts_->share)
        ShareSheet::SetCurrent(nullptr);
    if (WebRequest::Current() == &parts_->web)
        WebRequest::SetCurrent(nullptr);
    if (ImageDownload::Current() == &parts_->pictures)
        ImageDownload::SetCurrent(nullptr);
    Parts& p = *parts_;
    const auto mine = [](const void* current, const void* a, const void* b) {
        return current != nullptr && (current == a || current == b);
    };
    if (mine(GoogleSignIn::Current(), p.accounts.get(), p.remoteAccounts.get()))
        GoogleSignIn::SetCurrent(nullptr);
    if (mine(PasswordSignIn::Current(), p.remoteAccounts.get(), nullptr))
        PasswordSignIn::SetCurrent(nullptr);
    if (mine(AccountPicker::Current(), p.accounts.get(), nullptr))
        AccountPicker::SetCurrent(nullptr);
    if (mine(IdentityService::Current(), p.identity.get(), p.remoteIdentity.get()))
        IdentityService::SetCurrent(nullptr);
    if (mine(CloudDatabase::Current(), p.cloud.get(), p.remoteCloud.get()))
        CloudDatabase::SetCurrent(nullptr);
}

std::unique_ptr<GameServices> GameServices::Install(Runtime& runtime,
                                                    const CommonOptions& options) {
    std::unique_ptr<GameServices> services(new GameServices());
    Parts& p = *services->parts_;
    // The store is initialized before it becomes current, so no caller reaches it through the slot
    // too early.
    p.store.Initialize();
    Store::SetCurrent(&p.store);
    Ads::SetCurrent(&p.ads);
    ShareSheet::SetCurrent(&p.share);
    WebRequest::SetCurrent(&p.web);
    ImageDownload::SetCurrent(&p.pictures);

    // Leaves before the data folder and the settings are looked up, so a cloud URL has no effect
    // here. The sign-in and cloud slots are not touched, not even set to null.
    if (options.noSave) {
        Log("Services: playing without saving, so without sign-in and the cloud");
        return services;
    }
    const std::string dataFolder = files::DataFolder();
    const scene::SettingsValues settings = scene::BuildSettings::LoadFile(
        dataFolder + "/" + std::string(scene::BuildSettings::kFileName));
    // The URL wins: with one set, options.cloudDir is not read. Without one, an empty cloudDir
    // means the embedded database's default folder, and another value is used as given.
    if (!settings.cloudUrl.empty())
        MakeRemote(p, runtime, settings.cloudUrl);
    else
        MakeEmbedded(p, dataFolder,
                     options.cloudDir.empty() ? EmbeddedCloudDatabase::DefaultFolder()
                                              : options.cloudDir,
                     settings.webClientId);
    return services;
}

StoreSimulator& GameServices::Store() {
    return parts_->store;
}
AdsSimulator& GameServices::Ads() {
    return parts_->ads;
}
ShareSheetSimulator& GameServices::ShareSheet() {
    return parts_->share;
}
void GameServices::WaitForCloudRequests() {
    // Only the embedded database is waited for; with the remote set, or without saving, `cloud` is
    // null and this returns at once.
    if (parts_->cloud)
        parts_->cloud->WaitIdle();
}
const std::string& GameServices::CloudFolder() const {
    // The reference points into parts_, so it is good only as long as this object lives.
    return parts_->cloudFolder;
}

} // namespace dl::app
