#pragma once
// What the game's outside services put over the menus, drawn in the terminal: a rewarded ad
// playing (its countdown, and the skip once it is offered) and the share sheet (its text, copy
// to clipboard, cancel). While one is up it takes the keys meant for it.
#include <string>
#include <vector>

#include "app/headless/Terminal.h"

namespace dl {
class AdsSimulator;
class ShareSheetSimulator;
} // namespace dl

namespace dl::headless {

struct ServiceScreens {
    AdsSimulator* ads = nullptr;
    ShareSheetSimulator* share = nullptr;
};

// True while an ad shows or the share sheet is open.
[[nodiscard]] bool ShowsService(const ServiceScreens& services);

// The page for a terminal of rows x columns; empty when neither is up.
[[nodiscard]] std::vector<std::string> RenderServicePage(const ServiceScreens& services, int rows,
                                                         int columns);

// A key while one is up: on the ad, Enter or Esc skips once skipping is offered; on the share
// sheet, c or Enter copies the text to the clipboard (that counts as shared) and Esc cancels.
// True when the key was meant for it (the others, q included, act as usual).
bool ServiceKey(const ServiceScreens& services, const KeyPress& press);

} // namespace dl::headless
