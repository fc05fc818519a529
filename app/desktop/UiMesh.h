#pragma once
// The interface's triangles: screen-pixel positions (origin at the lower left), texture
// coordinates into the glyph atlas and a colour per vertex. Text, plain rectangles and rounded
// panels all map into the atlas, so the whole interface is one list (UiBatch splits off the
// plain fills for drawing).
#include <string_view>
#include <vector>

#include "app/desktop/GlyphAtlas.h"
#include "platform/Math.h"

namespace dl::desktop {

struct UiVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
};

class UiMesh {
public:
    void Clear() {
        vertices_.clear();
        clip_ = kNoClip;
    }
    [[nodiscard]] const std::vector<UiVertex>& Vertices() const { return vertices_; }
    [[nodiscard]] bool Empty() const { return vertices_.empty(); }

    // What is added from now on is cut to `clip` (a scroll view's window); kNoClip lifts it.
    static constexpr dl::Rect kNoClip{-1e30f, -1e30f, 2e30f, 2e30f};
    void SetClip(const dl::Rect& clip) { clip_ = clip; }

    // A plain rectangle.
    void Rect(const dl::Rect& r, Color color, const GlyphAtlas& atlas);
    // A rectangle with corners rounded by `radius` pixels (clamped to half the shorter side).
    void RoundedRect(const dl::Rect& r, float radius, Color color, const GlyphAtlas& atlas);
    // One line of UTF-8 text with its baseline starting at (x, baseline), with its drop
    // shadow drawn in (see TextShadow); glyphs the atlas renders on the way.
    void Text(std::string_view utf8, float x, float baseline, int pixels, Color color,
              GlyphAtlas& atlas, TextShadow shadow = {});

private:
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              Color c);

    std::vector<UiVertex> vertices_;
    dl::Rect clip_ = kNoClip;
};

} // namespace dl::desktop
