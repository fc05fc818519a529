#pragma once
// The feedback words over the track (a hit, a checkpoint, a pickup): each rises from the upper
// middle of the picture and fades out. A banner (the dead menu's new best) stands above the
// rectangle it belongs to, pulsing.
#include <optional>
#include <vector>

#include "app/desktop/Callouts.h"
#include "app/desktop/Feedback.h"
#include "app/desktop/UiMesh.h"

namespace dl::desktop {

class GlyphAtlas;

class Popups {
public:
    explicit Popups(GlyphAtlas& atlas) : atlas_(&atlas) {}

    void Build(const std::vector<Feedback::Popup>& popups,
               const std::optional<Callouts::Banner>& banner, double realTime, float width,
               float height);
    [[nodiscard]] const UiMesh& Mesh() const { return mesh_; }

private:
    GlyphAtlas* atlas_;
    UiMesh mesh_;
};

} // namespace dl::desktop
