/*
 * Rebuilds one mesh of coloured text from nothing at each Build: the banner above its rectangle,
 * then the popups around the middle of the picture. Sizes follow the rectangle or the picture, and
 * a closed atlas leaves the mesh empty.
 */
#include "app/desktop/Popups.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/GlyphAtlas.h"

namespace dl::desktop {

void Popups::Build(const std::vector<Feedback::Popup>& popups,
                   const std::optional<Callouts::Banner>& banner, double realTime, float width,
                   float height) {
    mesh_.Clear();
    if (!atlas_->IsOpen())
        return;
    if (banner) {
        // As wide as most of its rectangle, as tall as the room above it allows.
        const Rect& r = banner->above;
        const float room = std::max(0.0f, height - (r.y + r.height));
        int pixels = GlyphAtlas::ClampPixels(std::min(room * 0.6f, r.width * 0.09f));
        // Shrinks a pixel at a time until the text fits 92% of the rectangle, but stops at 10, so
        // a very long text may still stick out.
        for (float w = atlas_->Measure(banner->text, pixels).width;
             w > r.width * 0.92f && pixels > 10; w = atlas_->Measure(banner->text, pixels).width)
            --pixels;
        const float w = atlas_->Measure(banner->text, pixels).width;
        const float pulse = 0.8f + 0.2f * static_cast<float>(std::sin(realTime * 6.0));
        const float x = r.x + (r.width - w) * 0.5f;
        const float y = r.y + r.height + (room - static_cast<float>(pixels) * 0.75f) * 0.5f;
        const float pad = static_cast<float>(pixels) * 0.35f;
        mesh_.RoundedRect(
            {x - pad, y - pad, w + 2 * pad, static_cast<float>(pixels) * 0.75f + 2 * pad}, pad,
            Color{0.05f, 0.06f, 0.1f, 0.85f}, *atlas_);
        mesh_.Text(banner->text, x, y, pixels, Color{1, 0.85f, 0.2f * pulse, pulse}, *atlas_);
    }
    // Sized by the shorter side, so a phone held upright reads them as well as a monitor.
    const int pixels = GlyphAtlas::ClampPixels(std::min(width, height) * 0.055f);
    float slot = 0;
    for (const Feedback::Popup& p : popups) {
        const float t = p.age / Feedback::kPopupSeconds;
        // Opaque for the first 70% of its life, then linear to nothing: t = 0.85 gives 0.5. The
        // max keeps an overdue popup's alpha from going negative.
        const float fade = t < 0.7f ? 1.0f : std::max(0.0f, (1 - t) / 0.3f);
        const float w = atlas_->Measure(p.text, pixels).width;
        const float y = height * 0.62f + height * 0.06f * t + slot;
        Color c = p.color;
        c.a *= fade;
        mesh_.Text(p.text, (width - w) * 0.5f, y, pixels, c, *atlas_, {2, 0.6f});
        // Lifts each later popup by 1.3 text sizes, so popups of the same age don't overlap.
        slot += static_cast<float>(pixels) * 1.3f;
    }
}

} // namespace dl::desktop
