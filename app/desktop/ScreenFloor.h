#pragma once
// The track's surface drawn in screen space. A software rasterizer fills a screen-aligned
// rectangle several times faster than a tilted triangle, and the surface of the track is the
// largest thing in the picture: so it is cut into bands, each a rectangle between the track's
// two edges (its colour at the band's top and bottom, fog included) and a thin sliver at each
// edge. The rasterizer works in square tiles counted from the top of the picture, and a tile
// that one rectangle covers alone is the fastest it fills: the bands are one tile high and lie
// on the tile rows. Drawn with an orthographic projection in pixels, after the sky and before
// the world, which stands on it.
#include "app/desktop/Geometry.h"
#include "app/desktop/View.h"

namespace dl::desktop {

struct FlatStrip {
    float halfWidth = 1; // across x, centred on x = 0
    float y = 0;         // the height it lies at
    float zFar = 100;    // where it ends ahead (it reaches back past the camera)
    Color color;
};

struct Fog {
    float start = 0, end = 1; // distances from the eye
    Color color;
};

// The side of the software rasterizer's tiles, in pixels.
inline constexpr float kRasterTile = 64;

// Appends to `bands` the rectangles (pairs of triangles, as Mesh::Gradient makes them) and to
// `edges` the slivers and the far end, in pixels of a `width` x `height` picture (origin at
// the lower left), of `strip` seen through `camera`. Nothing when the camera is below the
// strip or sees none of it. `band` is the bands' height in pixels; their edges lie on the
// rows `height - k * band` (on the tile rows, for the default).
void ScreenStrip(const Camera& camera, float width, float height, const FlatStrip& strip,
                 const Fog& fog, Mesh& bands, Mesh& edges, float band = kRasterTile);

} // namespace dl::desktop
