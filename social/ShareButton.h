#pragma once
// Shares the best score through the share sheet, at most once per local calendar day. A share
// the platform reports as done pays the ended run's banked earnings a second time and ends the
// run, as a watched rewarded ad does.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ShareSheet.h"

namespace dl {

class Button;
class GameFlow;

class ShareButton : public Component {
public:
    // This app's shares are reported as done whatever the result says.
    static constexpr std::string_view kAlwaysSharedTarget = "com.hammerandchisel.discord.Share";

    // --- configured in the scene ---
    Ref<dl::GameFlow> gameFlow;
    Ref<Button> shareButton;
    std::string link; // the app's store page, a setting of the build

    // Bound to the button's click: opens the share sheet with ShareText.
    void Share();

    // "Beat my score: " + best + "! " + link.
    [[nodiscard]] static std::string ShareText(std::int64_t best, std::string_view link);
    // The daily rule: the last successful share, in local time, lies before today's local
    // midnight (never shared counts as long ago).
    [[nodiscard]] static bool SharedBeforeToday();

protected:
    // The daily rule is checked here and after a share only: a button left on screen past
    // midnight stays as it was.
    void OnEnable() override { RefreshButton(); }

private:
    void OnShared(ShareResult result, const std::string& targetApp);
    void RefreshButton();
};

} // namespace dl
