#pragma once
// The feedback words over the track (a hit, a checkpoint, a pickup): each rises from the upper
// middle of the picture and fades out.
#include <vector>

#include "app/desktop/Feedback.h"
#include "app/desktop/UiMesh.h"

namespace dl::desktop {

class GlyphAtlas;

class Popups {
public:
    explicit Popups(GlyphAtlas& atlas) : atlas_(&atlas) {}

    void Build(const std::vector<Feedback::Popup>& popups, float width, float height);
    [[nodiscard]] const UiMesh& Mesh() const { return mesh_; }

private:
    GlyphAtlas* atlas_;
    UiMesh mesh_;
};

} // namespace dl::desktop
