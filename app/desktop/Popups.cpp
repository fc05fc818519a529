#include "app/desktop/Popups.h"

#include <algorithm>

#include "app/desktop/GlyphAtlas.h"

namespace dl::desktop {

void Popups::Build(const std::vector<Feedback::Popup>& popups, float width, float height) {
    mesh_.Clear();
    if (!atlas_->IsOpen())
        return;
    // Sized by the shorter side, so a phone held upright reads them as well as a monitor.
    const int pixels = GlyphAtlas::ClampPixels(std::min(width, height) * 0.055f);
    float slot = 0;
    for (const Feedback::Popup& p : popups) {
        const float t = p.age / Feedback::kPopupSeconds;
        const float fade = t < 0.7f ? 1.0f : std::max(0.0f, (1 - t) / 0.3f);
        const float w = atlas_->Measure(p.text, pixels).width;
        const float y = height * 0.62f + height * 0.06f * t + slot;
        Color c = p.color;
        c.a *= fade;
        mesh_.Text(p.text, (width - w) * 0.5f + 2, y - 2, pixels, Color{0, 0, 0, 0.6f * c.a},
                   *atlas_);
        mesh_.Text(p.text, (width - w) * 0.5f, y, pixels, c, *atlas_);
        slot += static_cast<float>(pixels) * 1.3f;
    }
}

} // namespace dl::desktop
