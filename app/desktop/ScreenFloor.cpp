#include "app/desktop/ScreenFloor.h"

#include <algorithm>
#include <cmath>

namespace dl::desktop {

namespace {

// A line on the strip, x fixed, as the camera sees it: the clip coordinates of its point at z
// are `at + z * along`.
struct Line {
    Vec4 at, along;
};

Line Across(const Mat4& vp, float x, float y) {
    const Vec4 a = Transform(vp, {x, y, 0, 1});
    const Vec4 b = Transform(vp, {x, y, 1, 1});
    return {a, {b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w}};
}

// The z at which `line` crosses the picture's row of normalised height `ny`.
float ZAtRow(const Line& l, float ny) {
    const float d = ny * l.along.w - l.along.y;
    return std::abs(d) > 1e-12f ? (l.at.y - ny * l.at.w) / d : 0.0f;
}

float NormalisedX(const Line& l, float z) {
    const float w = l.at.w + z * l.along.w;
    return (l.at.x + z * l.along.x) / w;
}

void Put(Mesh& mesh, float x, float y, float z, const Color& c) {
    mesh.Edit().push_back({x, y, z, c.r, c.g, c.b, c.a});
}

} // namespace

void ScreenStrip(const Camera& camera, float width, float height, const FlatStrip& strip,
                 const Fog& fog, Mesh& bands, Mesh& edges, float band) {
    if (!(width > 0 && height > 0 && band > 0) || !(camera.eye.y > strip.y))
        return;
    const Mat4 vp = camera.ViewProjection(width / height);
    const Line left = Across(vp, -strip.halfWidth, strip.y);
    const Line right = Across(vp, strip.halfWidth, strip.y);
    const Line middle = Across(vp, 0, strip.y);
    const auto toPixelsX = [&](float nx) { return (nx * 0.5f + 0.5f) * width; };
    const auto toPixelsY = [&](float ny) { return (ny * 0.5f + 0.5f) * height; };
    const auto toNormalY = [&](float py) { return py / height * 2 - 1; };
    // The far end's corners; the strip is seen up to the lower of them.
    const auto far = [&](const Line& l) {
        const Vec4 c{l.at.x + strip.zFar * l.along.x, l.at.y + strip.zFar * l.along.y, 0,
                     l.at.w + strip.zFar * l.along.w};
        return Vec2{toPixelsX(c.x / c.w), toPixelsY(c.y / c.w)};
    };
    const auto farLeft = far(left), farRight = far(right);
    if (!(left.at.w + strip.zFar * left.along.w > 0) ||
        !(right.at.w + strip.zFar * right.along.w > 0))
        return;
    const float top = std::min({farLeft.y, farRight.y, height});
    // The fog of the strip's middle at z, as the world's vertices get it.
    const auto colourAt = [&](float z) {
        const Color& c = strip.color;
        Vertex v{0, strip.y, z, c.r, c.g, c.b, c.a};
        FogVertices(&v, &v + 1, camera.eye, fog.start, fog.end, fog.color, false);
        return Color{v.r, v.g, v.b, v.a};
    };
    const auto edgesAt = [&](float py, float& xl, float& xr) {
        const float ny = toNormalY(py);
        xl = toPixelsX(NormalisedX(left, ZAtRow(left, ny)));
        xr = toPixelsX(NormalisedX(right, ZAtRow(right, ny)));
    };
    float y0 = 0, xl0 = 0, xr0 = 0;
    edgesAt(y0, xl0, xr0);
    Color c0 = colourAt(ZAtRow(middle, toNormalY(y0)));
    // The lowest band is the part of one the picture's height leaves over.
    const float first = std::fmod(height, band);
    while (y0 < top) {
        const float y1 = std::min(y0 == 0 && first > 0 ? first : y0 + band, top);
        float xl1 = 0, xr1 = 0;
        edgesAt(y1, xl1, xr1);
        const Color c1 = colourAt(ZAtRow(middle, toNormalY(y1)));
        const float inL = std::clamp(std::max(xl0, xl1), 0.0f, width);
        const float inR = std::clamp(std::min(xr0, xr1), 0.0f, width);
        if (inR > inL)
            bands.Gradient(inL, y0, inR - inL, y1 - y0, c0, c1);
        // The slivers between the rectangle and the slanting edges (none where an edge is off
        // the picture).
        const auto sliver = [&](float a0, float a1, float in) {
            if (std::max(a0, a1) <= 0 && in <= 0)
                return;
            if (std::min(a0, a1) >= width && in >= width)
                return;
            Put(edges, a0, y0, 0, c0);
            Put(edges, in, y0, 0, c0);
            Put(edges, in, y1, 0, c1);
            Put(edges, a0, y0, 0, c0);
            Put(edges, in, y1, 0, c1);
            Put(edges, a1, y1, 0, c1);
        };
        if (xl0 != xl1 || std::max(xl0, xl1) > inL)
            sliver(xl0, xl1, inL);
        if (xr0 != xr1 || std::min(xr0, xr1) < inR)
            sliver(xr0, xr1, inR);
        y0 = y1;
        xl0 = xl1;
        xr0 = xr1;
        c0 = c1;
    }
    // The far end, where one corner stands higher than the other.
    if (std::abs(farLeft.y - farRight.y) > 0.01f && top < height) {
        const Color c = colourAt(strip.zFar);
        Put(edges, xl0, top, 0, c);
        Put(edges, xr0, top, 0, c);
        Put(edges, farRight.x, farRight.y, 0, c);
        Put(edges, xl0, top, 0, c);
        Put(edges, farRight.x, farRight.y, 0, c);
        Put(edges, farLeft.x, farLeft.y, 0, c);
    }
}

} // namespace dl::desktop
