#pragma once
// The outside services of the game, made for one data folder and installed as the current
// ones, in one call before the scene is built; they stay installed until this object goes
// (destroy it before the runtime).
//
// Which ones, by settings.json in the data folder:
// - no cloudUrl (the default): everything on this machine. Local accounts (the account
//   chooser) sign ID tokens with this data folder's own key (signing.key, 0600); the embedded
//   identity checks them against that key and tells the embedded cloud database who is signed
//   in; the database lives in cloud/ in the data folder, or in --cloud-dir. A token never
//   leaves the installation that signed it, and the user id comes from the account (issuer and
//   name), not from the key, so two data folders that share a cloud folder reach the same
//   cloud save under the same account name without sharing a key or trusting each other's.
// - a cloudUrl: the clients of that driftlane-cloud service for accounts, identity and the
//   database.
// Always: the store, the ads and the share sheet simulators, and the picture download.
// With --no-save nothing is written to the data folder: sign-in and the cloud stay off.
#include <memory>
#include <string>

#include "app/common/CommonOptions.h"

namespace dl {

class AdsSimulator;
class Runtime;
class ShareSheetSimulator;
class StoreSimulator;

namespace app {

class GameServices {
public:
    // Makes and installs the services for the current data folder (Session::Open sets it).
    [[nodiscard]] static std::unique_ptr<GameServices> Install(Runtime& runtime,
                                                               const CommonOptions& options);
    ~GameServices(); // un-installs them
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // For the front-ends, which draw an ad being shown and the open share sheet.
    [[nodiscard]] StoreSimulator& Store();
    [[nodiscard]] AdsSimulator& Ads();
    [[nodiscard]] ShareSheetSimulator& ShareSheet();
    // For tests and tools: blocks until the embedded cloud has run every request made so far
    // (their answers still arrive in a later frame). Nothing with a remote cloud or none.
    void WaitForCloudRequests();
    // The embedded cloud's folder; empty with a remote cloud or none.
    [[nodiscard]] const std::string& CloudFolder() const;

    struct Parts;

private:
    GameServices();
    std::unique_ptr<Parts> parts_;
};

} // namespace app
} // namespace dl
