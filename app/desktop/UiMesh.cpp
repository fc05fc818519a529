#include "app/desktop/UiMesh.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/GlyphAtlas.h"
#include "app/desktop/Utf8.h"

namespace dl::desktop {

void UiMesh::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  Color c) {
    // Every quad is axis-aligned with its texture mapped linearly, so cutting it to the clip
    // is cutting its corners and their texture coordinates by the same fractions.
    const float cx0 = clip_.x, cy0 = clip_.y, cx1 = clip_.x + clip_.width,
                cy1 = clip_.y + clip_.height;
    if (x1 <= cx0 || x0 >= cx1 || y1 <= cy0 || y0 >= cy1 || x1 <= x0 || y1 <= y0)
        return;
    if (x0 < cx0 || x1 > cx1 || y0 < cy0 || y1 > cy1) {
        const float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
        if (x0 < cx0) {
            u0 += (cx0 - x0) * du;
            x0 = cx0;
        }
        if (x1 > cx1) {
            u1 -= (x1 - cx1) * du;
            x1 = cx1;
        }
        if (y0 < cy0) {
            v0 += (cy0 - y0) * dv;
            y0 = cy0;
        }
        if (y1 > cy1) {
            v1 -= (y1 - cy1) * dv;
            y1 = cy1;
        }
    }
    // (x0, y0) takes (u0, v0): callers pass the texture row that belongs at the bottom edge.
    const UiVertex a{x0, y0, u0, v0, c.r, c.g, c.b, c.a};
    const UiVertex b{x1, y0, u1, v0, c.r, c.g, c.b, c.a};
    const UiVertex d{x1, y1, u1, v1, c.r, c.g, c.b, c.a};
    const UiVertex e{x0, y1, u0, v1, c.r, c.g, c.b, c.a};
    vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
}

void UiMesh::Rect(const dl::Rect& r, Color color, const GlyphAtlas& atlas) {
    if (r.width <= 0 || r.height <= 0 || color.a <= 0)
        return;
    const float u = atlas.WhiteU(), v = atlas.WhiteV();
    Quad(r.x, r.y, r.x + r.width, r.y + r.height, u, v, u, v, color);
}

void UiMesh::RoundedRect(const dl::Rect& r, float radius, Color color, const GlyphAtlas& atlas) {
    if (r.width <= 0 || r.height <= 0 || color.a <= 0)
        return;
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    if (radius < 1) {
        Rect(r, color, atlas);
        return;
    }
    const float* d = atlas.Disc();
    const float um = (d[0] + d[2]) * 0.5f, vm = (d[1] + d[3]) * 0.5f;
    const float wu = atlas.WhiteU(), wv = atlas.WhiteV();
    const float x0 = r.x, x1 = r.x + radius, x2 = r.x + r.width - radius, x3 = r.x + r.width;
    const float y0 = r.y, y1 = r.y + radius, y2 = r.y + r.height - radius, y3 = r.y + r.height;
    // Corners from the disc's quadrants (outer corner to outer texel), the rest from white.
    Quad(x0, y0, x1, y1, d[0], d[3], um, vm, color);
    Quad(x2, y0, x3, y1, um, d[3], d[2], vm, color);
    Quad(x2, y2, x3, y3, um, vm, d[2], d[1], color);
    Quad(x0, y2, x1, y3, d[0], vm, um, d[1], color);
    Quad(x1, y0, x2, y3, wu, wv, wu, wv, color);
    Quad(x0, y1, x1, y2, wu, wv, wu, wv, color);
    Quad(x2, y1, x3, y2, wu, wv, wu, wv, color);
}

void UiMesh::Text(std::string_view utf8, float x, float baseline, int pixels, Color color,
                  GlyphAtlas& atlas, TextShadow shadow) {
    if (color.a <= 0)
        return;
    float pen = x;
    for (std::size_t i = 0; i < utf8.size();) {
        const GlyphAtlas::Glyph g = atlas.Get(NextCodePoint(utf8, i), pixels, shadow);
        if (g.width > 0) {
            // Whole pixels keep the glyphs as crisp as FreeType drew them.
            const float gx = std::round(pen) + static_cast<float>(g.left);
            const float top = std::round(baseline) + static_cast<float>(g.top);
            const float bottom = top - static_cast<float>(g.height);
            // The atlas's rows run top down: the glyph's bottom edge takes v1.
            Quad(gx, bottom, gx + static_cast<float>(g.width), top, g.u0, g.v1, g.u1, g.v0, color);
        }
        pen += g.advance;
    }
}

} // namespace dl::desktop
