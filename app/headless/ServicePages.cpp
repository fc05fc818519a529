/*
 * Builds the page for a playing ad or an open share sheet, and passes key presses on to whichever
 * is up. Drawing and keys both ask for the ad first, so if both are up the ad is the one seen and
 * the one that gets the keys. Nothing is stored here: each call reads the simulators afresh, and
 * either pointer may be null.
 */
#include "app/headless/ServicePages.h"

#include <algorithm>
#include <cmath>

#include "app/headless/MenuView.h"
#include "services/AdsSimulator.h"
#include "services/ShareSheetSimulator.h"

namespace dl::headless {

namespace {

const AdsSimulator::Showing* AdOf(const ServiceScreens& s) {
    return s.ads && s.ads->CurrentShowing() ? &*s.ads->CurrentShowing() : nullptr;
}

bool SheetOpen(const ServiceScreens& s) {
    return s.share && s.share->IsOpen();
}

std::string Seconds(float seconds) {
    // Rounds up, so 0.3 seconds left still reads "1 s" and "0 s" appears only when the time is
    // gone; negative values count as zero.
    return std::to_string(static_cast<int>(std::ceil(std::max(seconds, 0.0f)))) + " s";
}

// The text in lines of at most `width` characters, broken at spaces where it can be.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            // The search includes the character at end, so a word that exactly fills the width
            // stays whole: "hello brave" at width 5 gives "hello" and "brave". Without a space
            // past the line's start, the word is cut at the width.
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at)
                end = space;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
        // Drops the spaces at the break so the next line starts on a word. Progress depends on a
        // width of at least 1, which the caller's minimum of 20 ensures.
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return lines;
}

MenuPage AdPage(const AdsSimulator::Showing& ad) {
    MenuPage page;
    page.title = "DRIFTLANE  -  Advertisement";
    page.body = {"",
                 std::string("A REWARDED AD IS PLAYING") + (ad.testAd ? "  (test ad)" : ""),
                 ad.unitId,
                 "",
                 "ends in " + Seconds(ad.secondsLeft),
                 ""};
    page.body.emplace_back(ad.skipAvailable ? ">>[ SKIP ]<<" : "skip not offered yet");
    page.body.emplace_back("");
    page.body.emplace_back("Watched to the end, it pays what the run banked once more.");
    // The index of the skip line, after the six lines set above (0 to 5); it must change if a line
    // is added before it.
    page.focus = 6;
    if (ad.skipAvailable)
        page.keys.emplace_back("Enter or Esc skip the ad (no reward)  q quit");
    else
        page.keys.emplace_back("wait for the ad to end  q quit");
    return page;
}

MenuPage SharePage(const ShareSheetSimulator& sheet, int columns) {
    MenuPage page;
    page.title = "DRIFTLANE  -  Share";
    page.body = {"", "SHARE YOUR SCORE", ""};
    // Leaves room for the indent RenderMenu adds. The floor of 20 also keeps a tiny column count
    // from going negative before the cast.
    for (std::string& line :
         Wrapped(sheet.OpenText(), static_cast<std::size_t>(std::max(columns - 6, 20))))
        page.body.push_back(std::move(line));
    page.body.emplace_back("");
    // Taken just before the copy line is added, so it points at that line however many lines the
    // text wrapped into.
    page.focus = page.body.size();
    page.body.emplace_back(">>[ COPY TO CLIPBOARD ]<<  (counts as shared)");
    page.body.emplace_back("[ CANCEL ]");
    page.keys.emplace_back("c or Enter copy to clipboard  Esc cancel  q quit");
    return page;
}

} // namespace

bool ShowsService(const ServiceScreens& services) {
    return AdOf(services) || SheetOpen(services);
}

std::vector<std::string> RenderServicePage(const ServiceScreens& services, int rows, int columns) {
    if (const AdsSimulator::Showing* ad = AdOf(services))
        return RenderMenu(AdPage(*ad), rows, columns);
    if (SheetOpen(services))
        return RenderMenu(SharePage(*services.share, columns), rows, columns);
    return {};
}

bool ServiceKey(const ServiceScreens& services, const KeyPress& press) {
    // Comes first so that quitting works even while an ad or the sheet is up.
    if (press.key == TermKey::Quit)
        return false;
    if (AdOf(services)) {
        if (press.key == TermKey::Enter || press.key == TermKey::Back)
            (void)services.ads->Skip(); // refused until skipping is offered
        return true;                    // the game under the ad takes no keys
    }
    if (SheetOpen(services)) {
        // The letter c has no TermKey of its own, so it is read from typed. Any other key is
        // swallowed without effect and does not reach the menus beneath.
        if (press.key == TermKey::Enter || press.typed == 'c' || press.typed == 'C')
            services.share->CopyToClipboard();
        else if (press.key == TermKey::Back)
            services.share->Cancel();
        return true;
    }
    return false;
}

} // namespace dl::headless
