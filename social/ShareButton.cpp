/*
 * Builds the share text, hands it to the platform's share sheet and pays out when the result comes
 * back. Share passes a callback that leads to OnShared, which adds the currencies, stamps the
 * time, stops the run and refreshes the button. Whether the button can be pressed rests on
 * lastSharedTime alone, compared with today's local midnight.
 */
#include "social/ShareButton.h"

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "progression/Variables.h"

namespace dl {
namespace {
constexpr std::int64_t kTicksPerDay = 24LL * 60 * 60 * clock::kTicksPerSecond;
} // namespace

std::string ShareButton::ShareText(std::int64_t best, std::string_view link) {
    return "Beat my score: " + std::to_string(best) + "! " + std::string(link);
}

bool ShareButton::SharedBeforeToday() {
    const std::int64_t localNow = clock::UtcToLocalTicks(clock::UtcNowTicks());
    // The remainder is the time since midnight: at 15:00 it is 15 hours, and subtracting it leaves
    // 00:00 of the same day.
    const std::int64_t localMidnight = localNow - localNow % kTicksPerDay;
    return Variables::Globals::lastSharedTime.ToLocal().ticks < localMidnight;
}

void ShareButton::RefreshButton() {
    if (Button* button = shareButton.Get())
        button->interactable = SharedBeforeToday();
}

void ShareButton::Share() {
    ShareSheet* sheet = ShareSheet::Current();
    if (!sheet) {
        Log("Share: no share sheet");
        return;
    }
    // The sheet may answer after this component is gone, so the callback holds a Ref and not this.
    const Ref<ShareButton> self = this;
    sheet->Share(ShareText(Variables::Globals::highscore, link),
                 [self](ShareResult result, const std::string& targetApp) {
                     if (ShareButton* button = self.Get())
                         button->OnShared(result, targetApp);
                     else
                         Log("Share result arrived after the share button went away");
                 });
}

void ShareButton::OnShared(ShareResult result, const std::string& targetApp) {
    Log("Share result: " + std::string(ToString(result)) + ", selected app: " + targetApp);
    if (result != ShareResult::Shared && targetApp != kAlwaysSharedTarget)
        return;
    Variables::Globals::premiumCurrency += ShipGlobals::runPremium;
    Variables::Globals::commonCurrency += ShipGlobals::runScore;
    // Stamped before StopGame, which may save, and before RefreshButton, which reads it to disable
    // the button.
    Variables::Globals::lastSharedTime = Timestamp::NowUtc();
    // Saves in the Paused or Dead state; elsewhere the next save keeps lastSharedTime.
    if (dl::GameFlow* flow = gameFlow.Get())
        flow->StopGame();
    RefreshButton();
}

} // namespace dl
