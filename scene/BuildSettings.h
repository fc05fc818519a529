#pragma once
// The settings a build carries beside the scene: the ads service's game ids, the store page
// link the score share appends, the web client id of the Google sign-in, the platform tag the
// leaderboard writes, and the address of a remote cloud. They come from `settings.json` in the
// data folder when it is there, and from the defaults below otherwise. A file that cannot be
// read or parsed is reported in the log (with the line of the fault) and the defaults are used;
// a value of the wrong kind is reported and that value keeps its default.
#include <string>
#include <string_view>

#include "platform/Component.h"

namespace dl::scene {

struct SettingsValues {
    std::string androidGameId = "driftlane-android";
    std::string iOSGameId = "driftlane-ios";
    bool adsTestMode = true;
    std::string storePageLink = "https://play.google.com/store/apps/details?id=com.driftlane";
    std::string webClientId = "<your client id here>";
    std::string leaderboardPlatform = "Android";
    std::string cloudUrl; // empty: the embedded cloud in the data folder
};

class BuildSettings : public Component {
public:
    static constexpr std::string_view kFileName = "settings.json";

    SettingsValues values;

    // Reads settings.json once: the scene does it while it is built, so the components it
    // configures from the values get them before they wake.
    void EnsureLoaded();

    // The values of a settings text (`source` names it in the log lines).
    [[nodiscard]] static SettingsValues Parse(std::string_view text, std::string_view source);
    // The values of `path`; the defaults when it is missing or broken.
    [[nodiscard]] static SettingsValues LoadFile(const std::string& path);
    // The values of settings.json in the current data folder.
    [[nodiscard]] static SettingsValues LoadFromDataFolder();

protected:
    void Awake() override { EnsureLoaded(); }

private:
    bool loaded_ = false;
};

} // namespace dl::scene
