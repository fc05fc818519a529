#include "app/desktop/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dl::desktop {
namespace {

// cross(b - a, c - a): which way the triangle faces.
Vec3 Normal(const Vertex& a, const Vertex& b, const Vertex& c) {
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

// The area of every triangle's shadow on the x-y plane.
float AreaXY(const Mesh& m) {
    float sum = 0;
    const auto& v = m.Vertices();
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        sum += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                         (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) *
               0.5f;
    return sum;
}

TEST(MeshCutBelow, KeepsExactlyWhatLiesAboveTheCut) {
    // An upright triangle in the x-y plane, base from (0, 0) to (2, 0), apex (1, 2); its part
    // above height y is a triangle similar to it, (2 - y) / 2 of its size.
    struct Case {
        float cut;
        std::size_t vertices; // after the cut
        float area;
    };
    const Case cases[] = {
        {-1.0f, 3, 2.0f}, // wholly above: untouched
        {0.0f, 3, 2.0f},  // the base on the cut stays
        {1.0f, 3, 0.5f},  // the base below: one smaller triangle
        {2.5f, 0, 0.0f},  // wholly below: gone
    };
    for (const Case& c : cases) {
        Mesh m;
        m.Triangle({0, 0, 0}, {2, 0, 0}, {1, 2, 0}, Color{1, 0, 0, 1});
        m.CutBelow(c.cut);
        EXPECT_EQ(m.Vertices().size(), c.vertices) << c.cut;
        EXPECT_NEAR(AreaXY(m), c.area, 1e-5f) << c.cut;
        for (const Vertex& v : m.Vertices())
            EXPECT_GE(v.y, c.cut) << c.cut;
    }
    // The apex below: what is left is a quad, drawn as two triangles.
    Mesh m;
    m.Triangle({0, 2, 0}, {2, 2, 0}, {1, 0, 0}, Color{1, 0, 0, 1});
    m.CutBelow(1.0f);
    EXPECT_EQ(m.Vertices().size(), 6u);
    EXPECT_NEAR(AreaXY(m), 1.5f, 1e-5f);
}

TEST(MeshCutBelow, TheCutPiecesTurnTheWayTheTriangleDidAndBlendItsColours) {
    // A slanted triangle reaching below y = 0, in both windings: each piece keeps the sign.
    for (float sign : {1.0f, -1.0f}) {
        Mesh m;
        const Vec3 a{0, -1, 0}, b{sign * 2, 1, 0}, c{0, 1, 2};
        m.Triangle(a, b, c, Color{0, 0, 0, 1});
        const auto& before = m.Vertices();
        const Vec3 n = Normal(before[0], before[1], before[2]);
        m.CutBelow(0);
        const auto& v = m.Vertices();
        ASSERT_EQ(v.size(), 6u); // one corner below: a quad is left
        for (std::size_t i = 0; i < v.size(); i += 3) {
            const Vec3 k = Normal(v[i], v[i + 1], v[i + 2]);
            EXPECT_GT(k.x * n.x + k.y * n.y + k.z * n.z, 0) << sign;
        }
    }
    // Colours along a crossing edge are blended by where it crosses: black along the bottom
    // edge at y = -1, red along the top at y = 1, half red where y = 0 cuts.
    Mesh m;
    m.Gradient(0, -1, 1, 2, Color{0, 0, 0, 1}, Color{1, 0, 0, 1});
    m.CutBelow(0);
    int onCut = 0;
    for (const Vertex& p : m.Vertices())
        if (p.y == 0) {
            ++onCut;
            EXPECT_NEAR(p.r, 0.5f, 1e-6f);
        }
    EXPECT_GT(onCut, 0);
}

} // namespace
} // namespace dl::desktop
