#include "app/desktop/ScreenFloor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace dl::desktop {
namespace {

constexpr FlatStrip kStrip{1.75f, -0.32f, 70.0f, {0.13f, 0.15f, 0.24f, 1}};
constexpr Fog kFog{24, 62, {0.30f, 0.14f, 0.34f, 1}};

struct Size {
    float width, height;
};

// Whether the screen point lies in one of the mesh's triangles (edges included).
bool Covers(const Mesh& mesh, float x, float y) {
    const auto& v = mesh.Vertices();
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        const auto side = [&](const Vertex& a, const Vertex& b) {
            return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        };
        const float s0 = side(v[i], v[i + 1]), s1 = side(v[i + 1], v[i + 2]),
                    s2 = side(v[i + 2], v[i]);
        const float e = 1e-2f;
        if ((s0 >= -e && s1 >= -e && s2 >= -e) || (s0 <= e && s1 <= e && s2 <= e))
            if (std::abs(s0) + std::abs(s1) + std::abs(s2) > e) // not a degenerate triangle
                return true;
    }
    return false;
}

TEST(ScreenStrip, CoversWhatTheStripCoversOnScreenAndNothingBeside) {
    for (const Size size : {Size{1080, 1920}, Size{720, 1280}, Size{1920, 1080}})
        for (const float shipX : {-1.0f, 0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " ship " << shipX);
            const Camera camera = ChaseCamera(shipX, size.width / size.height, {0.05f, -0.04f, 0});
            const Mat4 vp = camera.ViewProjection(size.width / size.height);
            Mesh bands, edges;
            ScreenStrip(camera, size.width, size.height, kStrip, kFog, bands, edges);
            ASSERT_FALSE(bands.Empty());
            // The bands are screen-aligned rectangles, as the rasterizer's fast path wants them.
            const auto& b = bands.Vertices();
            ASSERT_EQ(b.size() % 6, 0u);
            for (std::size_t i = 0; i < b.size(); i += 6) {
                EXPECT_EQ(b[i].y, b[i + 1].y);
                EXPECT_EQ(b[i + 1].x, b[i + 2].x);
                EXPECT_EQ(b[i + 5].x, b[i].x);
                EXPECT_EQ(b[i + 5].y, b[i + 2].y);
                // Each starts at the picture's bottom or on a row of the rasterizer's tiles
                // (counted from the top), and all but the last is at most one tile high.
                if (b[i].y > 0) {
                    EXPECT_EQ(std::fmod(size.height - b[i].y, kRasterTile), 0.0f) << b[i].y;
                }
                if (i + 6 < b.size()) {
                    EXPECT_LE(b[i + 2].y - b[i].y, kRasterTile);
                }
            }
            int inside = 0;
            for (float z = -4; z < kStrip.zFar - 0.2f; z += 0.37f)
                for (float x = -3; x <= 3; x += 0.05f) {
                    const std::optional<Vec2> at =
                        ProjectToScreen(vp, {x, kStrip.y, z}, size.width, size.height);
                    if (!at || at->x < 1 || at->y < 1 || at->x > size.width - 1 ||
                        at->y > size.height - 1)
                        continue;
                    const bool shown = Covers(bands, at->x, at->y) || Covers(edges, at->x, at->y);
                    if (std::abs(x) < kStrip.halfWidth - 0.03f) {
                        ASSERT_TRUE(shown) << "x " << x << " z " << z;
                        ++inside;
                    } else if (std::abs(x) > kStrip.halfWidth + 0.03f && z < kStrip.zFar - 1) {
                        ASSERT_FALSE(shown) << "x " << x << " z " << z;
                    }
                }
            EXPECT_GT(inside, 1000);
        }
}

TEST(ScreenStrip, ColoursFadeIntoTheFogWithDistance) {
    const Camera camera = ChaseCamera(0, 1080.0f / 1920.0f);
    Mesh bands, edges;
    ScreenStrip(camera, 1080, 1920, kStrip, kFog, bands, edges);
    const auto& v = bands.Vertices();
    ASSERT_FALSE(v.empty());
    // The nearest band is nearer than the fog's start: the strip's own colour.
    const Vertex& bottom = v.front();
    EXPECT_NEAR(bottom.r, kStrip.color.r, 1e-4f);
    EXPECT_NEAR(bottom.b, kStrip.color.b, 1e-4f);
    // Up the picture the colour only moves toward the fog, and by the far end it is nearly there.
    // Each band starts with the colour the one below it ends with.
    float last = 0;
    int fading = 0;
    for (std::size_t i = 0; i < v.size(); i += 6) {
        const float toward = (v[i + 2].r - kStrip.color.r) / (kFog.color.r - kStrip.color.r);
        EXPECT_GE(toward, last - 1e-4f);
        last = toward;
        fading += v[i + 2].r != v[i].r;
        if (i + 6 < v.size() && v[i + 6].y == v[i + 2].y) {
            EXPECT_FLOAT_EQ(v[i + 6].r, v[i + 2].r) << "band " << i / 6;
        }
    }
    EXPECT_GE(fading, 3);
    EXPECT_GT(last, 0.85f);
    // And each band's top has the fog of the point of the strip's middle seen there.
    const Mat4 vp = camera.ViewProjection(1080.0f / 1920.0f);
    for (std::size_t i = 0; i < v.size(); i += 6) {
        float lo = -4, hi = kStrip.zFar;
        for (int step = 0; step < 60; ++step) {
            const float mid = (lo + hi) / 2;
            const auto at = ProjectToScreen(vp, {0, kStrip.y, mid}, 1080, 1920);
            (at && at->y < v[i + 2].y ? lo : hi) = mid;
        }
        const Vec3 d = Vec3{0, kStrip.y, lo} - camera.eye;
        const float t = std::clamp((std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - kFog.start) /
                                       (kFog.end - kFog.start),
                                   0.0f, 1.0f);
        EXPECT_NEAR(v[i + 2].r, kStrip.color.r + (kFog.color.r - kStrip.color.r) * t, 2e-3f)
            << "band " << i / 6;
    }
}

TEST(ScreenStrip, NothingWhenTheCameraIsUnderTheStripOrThePictureEmpty) {
    Camera below = ChaseCamera(0, 0.5f);
    below.eye.y = kStrip.y - 1;
    below.target.y = kStrip.y - 2;
    Mesh bands, edges;
    ScreenStrip(below, 1080, 1920, kStrip, kFog, bands, edges);
    ScreenStrip(ChaseCamera(0, 0.5f), 0, 1920, kStrip, kFog, bands, edges);
    EXPECT_TRUE(bands.Empty());
    EXPECT_TRUE(edges.Empty());
}

} // namespace
} // namespace dl::desktop
