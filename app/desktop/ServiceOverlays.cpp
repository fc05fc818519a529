/*
 * Draws the one overlay that is up, an ad before a share sheet, and routes input to its service.
 * Build starts afresh each time, noting the service pointers, whether anything blocks, and the
 * rectangle and action of each button. Press, Submit and Back work from what the last Build noted
 * and pass the chosen action to Do. The services are not owned, so they must live until the next
 * Build replaces the pointers. An action doesn't clear the blocking flag itself; the overlay keeps
 * taking input until Build runs again.
 */
#include "app/desktop/ServiceOverlays.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/GlyphAtlas.h"
#include "services/AdsSimulator.h"
#include "services/ShareSheetSimulator.h"

namespace dl::desktop {

namespace {

constexpr Color kShade{0.01f, 0.01f, 0.03f, 0.94f};
constexpr Color kCard{0.10f, 0.13f, 0.27f, 1};
constexpr Color kPrimary{0.16f, 0.42f, 0.85f, 1};
constexpr Color kQuiet{0.25f, 0.27f, 0.35f, 1};
constexpr Color kText{1, 1, 1, 1};
constexpr Color kDim{0.75f, 0.8f, 0.9f, 1};
constexpr Color kAccent{1, 0.85f, 0.2f, 1};

// Breaks text into lines no wider than `width` at `pixels`, at spaces where it can.
std::vector<std::string> Wrap(const std::string& text, float width, int pixels, GlyphAtlas& atlas) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t space = text.find(' ', i);
        const std::string word =
            text.substr(i, space == std::string::npos ? std::string::npos : space - i);
        const std::string tried = line.empty() ? word : line + " " + word;
        // Greedy filling: the line is closed only when the next word would overflow it. A single
        // word wider than the limit is not split and gets an overlong line of its own.
        if (!line.empty() && atlas.Measure(tried, pixels).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
        if (space == std::string::npos)
            break;
        i = space + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

void ServiceOverlays::Text(const std::string& text, float cx, float y, int pixels, Color color) {
    const float w = atlas_->Measure(text, pixels).width;
    mesh_.Text(text, cx - w * 0.5f, y, pixels, color, *atlas_);
}

void ServiceOverlays::ButtonAt(Does does, std::string caption, Rect rect, Color color, int pixels) {
    mesh_.RoundedRect(rect, rect.height * 0.2f, color, *atlas_);
    // Only the caption shrinks to fit 90% of the button, down to size 10; the rectangle stays as
    // given.
    int size = pixels;
    while (size > 10 && atlas_->Measure(caption, size).width > rect.width * 0.9f)
        --size;
    Text(caption, rect.x + rect.width * 0.5f, rect.y + (rect.height - size * 0.72f) * 0.5f, size,
         kText);
    // The rectangle kept is the one just drawn, so presses hit what is seen. The caption is moved
    // last, after its final use above.
    buttons_.push_back({does, std::move(caption), rect});
}

void ServiceOverlays::Build(AdsSimulator* ads, ShareSheetSimulator* share, float width,
                            float height) {
    mesh_.Clear();
    buttons_.clear();
    // Reset before the early return below, so with a closed atlas or an empty picture nothing
    // blocks input and no old button can be pressed.
    blocking_ = false;
    ads_ = ads;
    share_ = share;
    if (!atlas_->IsOpen() || width <= 0 || height <= 0)
        return;
    // At 1920 x 1080 this is min(1920, 675) = 675, which makes the card 607.5 wide and 742.5 high.
    const float unit = std::min(width, height / 1.6f); // a portrait card on any screen
    const int big = GlyphAtlas::ClampPixels(unit * 0.075f);
    const int body = GlyphAtlas::ClampPixels(unit * 0.045f);
    const float cx = width * 0.5f;
    const Rect card{cx - unit * 0.45f, height * 0.5f - unit * 0.55f, unit * 0.9f, unit * 1.1f};
    const float buttonH = unit * 0.13f;

    if (ads && ads->CurrentShowing()) {
        const AdsSimulator::Showing& s = *ads->CurrentShowing();
        blocking_ = true;
        mesh_.Rect({0, 0, width, height}, kShade, *atlas_);
        mesh_.RoundedRect(card, unit * 0.04f, kCard, *atlas_);
        const float top = card.y + card.height;
        if (s.testAd)
            Text("TEST AD", cx, top - unit * 0.1f, body, kAccent);
        Text("ADVERTISEMENT", cx, top - unit * 0.25f, big, kText);
        // Rounded up, so 0.2 seconds still reads 1, and 0 appears only when no time is left.
        const int left = static_cast<int>(std::ceil(std::max(0.0f, s.secondsLeft)));
        Text(std::to_string(left), cx, card.y + card.height * 0.45f,
             GlyphAtlas::ClampPixels(unit * 0.2f), kAccent);
        Text(left == 1 ? "second left" : "seconds left", cx, card.y + card.height * 0.36f, body,
             kDim);
        // Until skipping is offered there is no button at all, yet the overlay still blocks:
        // Submit and Back then take the key and do nothing.
        if (s.skipAvailable)
            ButtonAt(Does::Skip, "SKIP AD",
                     {cx - unit * 0.25f, card.y + unit * 0.06f, unit * 0.5f, buttonH}, kQuiet,
                     body);
        return; // an ad covers the share sheet too
    }
    if (share && share->IsOpen()) {
        blocking_ = true;
        mesh_.Rect({0, 0, width, height}, Color{0, 0, 0, 0.6f}, *atlas_);
        // A sheet from the bottom edge, as a phone shows it.
        const float sheetH = unit * 0.8f;
        const Rect sheet{cx - unit * 0.48f, 0, unit * 0.96f, sheetH};
        mesh_.RoundedRect(sheet, unit * 0.04f, kCard, *atlas_);
        Text("SHARE", cx, sheetH - unit * 0.1f, big, kText);
        float y = sheetH - unit * 0.2f;
        for (const std::string& line :
             Wrap(share->OpenText(), sheet.width * 0.85f, body, *atlas_)) {
            Text(line, cx, y, body, kDim);
            y -= static_cast<float>(body) * 1.35f;
            // The copy button's top is at 0.33 of a unit. With a unit of 1000 and body text of 45,
            // lines stand at 600, 539, 478 and 417; the next, at 357, is dropped.
            if (y < unit * 0.4f)
                break; // the rest would run under the buttons
        }
        // Added before Cancel because Submit runs the first button in the list.
        ButtonAt(Does::Copy, "COPY TO CLIPBOARD",
                 {sheet.x + unit * 0.06f, unit * 0.2f, sheet.width - unit * 0.12f, buttonH},
                 kPrimary, body);
        ButtonAt(Does::Cancel, "CANCEL",
                 {sheet.x + unit * 0.06f, unit * 0.04f, sheet.width - unit * 0.12f, buttonH},
                 kQuiet, body);
    }
}

void ServiceOverlays::Do(Does does) {
    switch (does) {
    case Does::Skip:
        if (ads_)
            ads_->Skip();
        break;
    case Does::Copy:
        // Shared only once the text is on the clipboard; a clipboard that refuses it leaves
        // the sheet open for another try or a cancel.
        if (share_ && share_->IsOpen() && (!clipboard_ || clipboard_(share_->OpenText())))
            share_->CopyToClipboard();
        break;
    case Does::Cancel:
        // Asked again here because the sheet may have closed since Build drew it.
        if (share_ && share_->IsOpen())
            share_->Cancel();
        break;
    }
}

bool ServiceOverlays::Press(Vec2 point) {
    if (!Open())
        return false;
    for (const Drawn& b : buttons_)
        if (b.rect.Contains(point)) {
            Do(b.does);
            break;
        }
    return true; // modal: a press beside the buttons reaches nothing behind
}

bool ServiceOverlays::Submit() {
    if (!Open())
        return false;
    if (!buttons_.empty())
        Do(buttons_.front().does);
    return true;
}

bool ServiceOverlays::Back() {
    if (!Open())
        return false;
    // Looks for the action rather than the position, since on the share sheet Copy comes first.
    for (const Drawn& b : buttons_)
        if (b.does == Does::Cancel || b.does == Does::Skip) {
            Do(b.does);
            break;
        }
    return true;
}

std::vector<ServiceOverlays::ButtonRect> ServiceOverlays::Buttons() const {
    std::vector<ButtonRect> out;
    for (const Drawn& b : buttons_)
        out.push_back({b.caption, b.rect});
    return out;
}

} // namespace dl::desktop
