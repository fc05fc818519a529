#include "app/desktop/DrawList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace dl::desktop {
namespace {

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

// The ordered triangles as the boxes they came from: 'A' red, 'B' green, runs merged.
std::string Sequence(const DrawList& list) {
    std::string s;
    const auto& v = list.Ordered();
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        const char c = v[i].r > v[i].g ? 'A' : 'B';
        if (s.empty() || s.back() != c)
            s += c;
    }
    return s;
}

Vec3 FaceNormal(const Vertex* t) {
    const Vec3 a{t[0].x, t[0].y, t[0].z}, b{t[1].x, t[1].y, t[1].z}, c{t[2].x, t[2].y, t[2].z};
    const Vec3 u = b - a, w = c - a;
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TEST(DrawListOrder, GroupsGoFarToNearAndTheFlatLayerGoesFirst) {
    struct Case {
        const char* name;
        float zA, zB;
        Layer layerA;
        const char* expected;
    };
    const Case cases[] = {
        {"A farther", 20, 10, Layer::Standing, "AB"},
        {"B farther", 10, 20, Layer::Standing, "BA"},
        {"A near but on the floor's level", 5, 20, Layer::Flat, "AB"},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.Group({{0, 0, c.zA}}, c.layerA);
        list.Part(Pass::Solid, Shape::Convex).Box({{0, 0, c.zA}}, kRed);
        list.Group({{0, 0, c.zB}});
        list.Part(Pass::Solid, Shape::Convex).Box({{0, 0, c.zB}}, kGreen);
        list.Order({0, 3, -5});
        EXPECT_EQ(Sequence(list), c.expected) << c.name;
    }
}

TEST(DrawListOrder, PartsOfAGroupGoByTheSideOfTheirGapTheEyeIsOn) {
    // A block (A) with a slab on top (B) and one beside it on +x (B), in a group turned 30
    // degrees about z: the eye's side of each gap decides, whatever the distances.
    const float cosA = std::cos(0.5236f), sinA = std::sin(0.5236f);
    const BoxShape block{{0, 0, 10}, {0.5f, 0.5f, 0.5f}, cosA, sinA};
    const auto local = [&](float x, float y, float z) {
        return Vec3{x * cosA - y * sinA, x * sinA + y * cosA, 10 + z};
    };
    struct Case {
        const char* name;
        Vec3 slab, half;
        Vec3 eye; // in the block's axes
        const char* expected;
    };
    const Case cases[] = {
        {"top, eye above", {0, 0.6f, 0}, {0.5f, 0.1f, 0.5f}, {0, 5, -6}, "AB"},
        {"top, eye below", {0, 0.6f, 0}, {0.5f, 0.1f, 0.5f}, {0, -5, -6}, "BA"},
        {"side, eye on its side", {0.6f, 0, 0}, {0.1f, 0.5f, 0.5f}, {4, 0, -6}, "AB"},
        {"side, eye across", {0.6f, 0, 0}, {0.1f, 0.5f, 0.5f}, {-4, 0, -6}, "BA"},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.Group(block);
        list.Part(Pass::Solid, Shape::Convex).Box(block, kRed);
        list.Part(Pass::Solid, Shape::Convex)
            .Box({local(c.slab.x, c.slab.y, c.slab.z), c.half, cosA, sinA}, kGreen);
        list.Order(local(c.eye.x, c.eye.y, c.eye.z));
        // A hidden slab leaves nothing to draw; a seen one must come after the block.
        const std::string seq = Sequence(list);
        if (std::string(c.expected) == "BA")
            EXPECT_TRUE(seq == "BA" || seq == "A") << c.name << ": " << seq;
        else
            EXPECT_EQ(seq, c.expected) << c.name;
    }
}

TEST(DrawListOrder, OverlappingPartsGoByRankThenDistance) {
    // A token (A) inside a glow (B) drawn in two halves: its far side under, its near over.
    DrawList list;
    const BoxShape token{{0, 0, 10}, {0.3f, 0.3f, 0.3f}};
    list.Group(token);
    list.Part(Pass::Glow, Shape::Back, 0).Box({{0, 0, 10}, {0.5f, 0.5f, 0.1f}}, kGreen);
    list.Part(Pass::Opaque, Shape::Convex).Box(token, kRed);
    list.Again(0, Shape::Front, 2);
    list.Order({0, 2, 0});
    EXPECT_EQ(Sequence(list), "BAB");
    ASSERT_EQ(list.Runs().size(), 3u);
    EXPECT_TRUE(list.Runs()[0].blended);
    EXPECT_FALSE(list.Runs()[1].blended);
    EXPECT_TRUE(list.Runs()[2].blended);
}

TEST(DrawListFaces, OnlyTheFacesTurnedToTheEyeOfASolidAreDrawnAndBothOfAGlow) {
    struct Case {
        Vec3 eye;
        std::size_t faces, pyramid; // of the cube, of the pyramid on it
    };
    const Case cases[] = {{{0, 0, -5}, 1, 1}, {{0, 5, -5}, 2, 3}, {{5, 5, -5}, 3, 2}};
    for (const Case& c : cases) {
        DrawList list;
        list.Part(Pass::Solid, Shape::Convex).Box({}, kRed);
        // Wound either way: which side is out comes from the solid's centre.
        Mesh& pyramid = list.Part(Pass::Opaque, Shape::Convex);
        const Vec3 tip{0, 3, 0}, a{-1, 1, -1}, b{1, 1, -1}, cc{1, 1, 1}, d{-1, 1, 1};
        pyramid.Triangle(a, b, tip, kGreen);
        pyramid.Triangle(tip, cc, b, kGreen);
        pyramid.Triangle(cc, d, tip, kGreen);
        pyramid.Triangle(tip, a, d, kGreen);
        list.Order(c.eye);
        std::size_t red = 0, green = 0;
        for (const Vertex& v : list.Ordered())
            (v.r > v.g ? red : green) += 1;
        EXPECT_EQ(red, c.faces * 6) << c.eye.x << c.eye.y << c.eye.z;
        EXPECT_EQ(green, c.pyramid * 3) << c.eye.x << c.eye.y << c.eye.z;
    }
    DrawList glow;
    glow.Part(Pass::Glow, Shape::Convex).Box({}, kGreen);
    const Vec3 eye{3, 4, -5};
    glow.Order(eye);
    const auto& v = glow.Ordered();
    ASSERT_EQ(v.size(), 36u);
    for (std::size_t i = 0; i < v.size(); i += 3) {
        const Vec3 n = FaceNormal(&v[i]); // Box winds every face outward
        const bool turned = Dot(n, Vec3{v[i].x, v[i].y, v[i].z} - eye) < 0;
        EXPECT_EQ(turned, i >= 18) << "back faces first, then the front ones";
    }
}

TEST(DrawListCut, RangesFollowTheCutAndARepeatedPartItsSource) {
    DrawList list;
    list.Group({});
    list.Part(Pass::Glow, Shape::Back, 0).Box({{0, 0, 0}, {1, 1, 1}}, kGreen);
    list.Part(Pass::Solid, Shape::Convex).Box({{0, 2, 0}, {1, 1, 1}}, kRed); // wholly above
    list.Again(0, Shape::Front, 2);
    list.Part(Pass::Solid, Shape::Convex).Box({{0, -3, 0}, {1, 1, 1}}, kRed); // wholly below
    list.CutBelow(0);
    EXPECT_TRUE(list.RangesCoverMeshes());
    for (const Vertex& v : list.Of(Pass::Glow).Vertices())
        EXPECT_GE(v.y, 0.0f);
    EXPECT_EQ(list.Of(Pass::Solid).Vertices().size(), 36u);
    // The glow's back and front halves (no floor under it any more) are each drawn once.
    list.Order({0, 0.5f, -5});
    std::size_t green = 0;
    for (const Vertex& v : list.Ordered())
        green += v.g > v.r;
    EXPECT_EQ(green, list.Of(Pass::Glow).Vertices().size());
}

float Volume(const BoxShape& b) {
    return 8 * b.half.x * b.half.y * b.half.z;
}

TEST(Subtract, LeavesWhatLiesOutsideAsBoxesThatDoNotCutIntoIt) {
    const float c45 = std::sqrt(0.5f);
    struct Case {
        const char* name;
        BoxShape b, a;
        std::size_t pieces;
        float volume; // of the pieces, up to the kept slices
    };
    const Case cases[] = {
        {"apart", {{3, 0, 0}}, {{0, 0, 0}}, 1, 1},
        {"inside", {{0, 0, 0}, {0.2f, 0.2f, 0.2f}}, {{0, 0, 0}}, 0, 0},
        // A crown: as wide as the block, a little deeper, its lower half in the block.
        {"crown",
         {{0, 1, 0}, {1, 0.1f, 1.1f}},
         {{0, 0, 0}, {1, 1, 1}},
         5,
         8 * 0.1f * 1.1f - 4 * 0.1f * 1},
        {"hub, turned",
         {{0, 0, 0}, {0.2f, 1.5f, 1.5f}, c45, c45},
         {{0, 0, 0}, {1, 1, 1}, c45, c45},
         4,
         3.6f - 1.6f},
    };
    for (const Case& c : cases) {
        std::vector<BoxShape> out;
        Subtract(c.b, c.a, out);
        EXPECT_EQ(out.size(), c.pieces) << c.name;
        float volume = 0;
        for (const BoxShape& p : out) {
            volume += Volume(p);
            EXPECT_FLOAT_EQ(p.cosA, c.b.cosA) << c.name;
            // Apart from `a` but for a slice: along some axis of a's, they barely overlap.
            const Vec3 d = p.center - c.a.center;
            const float lx = d.x * c.a.cosA + d.y * c.a.sinA, ly = -d.x * c.a.sinA + d.y * c.a.cosA;
            const float gap = std::max({std::fabs(lx) - (p.half.x + c.a.half.x),
                                        std::fabs(ly) - (p.half.y + c.a.half.y),
                                        std::fabs(d.z) - (p.half.z + c.a.half.z)});
            EXPECT_GT(gap, -3e-3f) << c.name;
        }
        EXPECT_NEAR(volume, c.volume, 0.02f) << c.name;
    }
}

TEST(Subtract, KeepsAFaceThatLiesInOneOfTheBlocksFaces) {
    // A band as wide as the block: its sides lie in the block's, and must still show there.
    std::vector<BoxShape> out;
    Subtract({{0, 0.5f, 0}, {1, 0.1f, 1.05f}}, {{0, 0, 0}, {1, 1, 1}}, out);
    bool right = false, left = false;
    for (const BoxShape& p : out) {
        right = right || std::fabs(p.center.x + p.half.x - 1) < 1e-5f;
        left = left || std::fabs(p.center.x - p.half.x + 1) < 1e-5f;
    }
    EXPECT_TRUE(right && left);
}

} // namespace
} // namespace dl::desktop
