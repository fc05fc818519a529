/*
 * Checks that regrouping interface triangles into plain and textured runs saves draws without
 * changing what is seen. The tests fill meshes with rectangles, rounded rectangles and text, and
 * most pass them to Check, which builds the batch, pairs its triangles with the input and verifies
 * the runs and the order of overlaps. They then add what they expect of the number and size of
 * runs. A plain triangle is recognised by the atlas's white texture coordinates, so the meshes and
 * the batch must be given the same atlas.
 */
#include "app/desktop/UiBatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/desktop/FontFinder.h"
#include "app/desktop/GlyphAtlas.h"

namespace dl::desktop {
namespace {

// A triangle by its corners, to find it again after the regrouping.
struct Tri {
    UiVertex v[3];
    // The comparison is exact and corner by corner, so it finds a triangle only if the batch
    // carries its vertices over unchanged and in the same order.
    bool operator==(const Tri& o) const {
        for (int k = 0; k < 3; ++k)
            if (v[k].x != o.v[k].x || v[k].y != o.v[k].y || v[k].u != o.v[k].u ||
                v[k].v != o.v[k].v || v[k].a != o.v[k].a)
                return false;
        return true;
    }
};

// Every three vertices make one triangle, and an incomplete rest is dropped: seven vertices give
// two triangles.
std::vector<Tri> Triangles(const std::vector<UiVertex>& v) {
    std::vector<Tri> out;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        out.push_back({{v[i], v[i + 1], v[i + 2]}});
    return out;
}

// Compares bounding boxes, which is stricter on the batch than true overlap: the two halves of one
// rectangle count as overlapping and must keep their order. Boxes that only share an edge do not
// count, since 0 to 10 and 10 to 20 fail the test 10 < 10.
bool Overlap(const Tri& a, const Tri& b) {
    const auto box = [](const Tri& t, float* out) {
        out[0] = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
        out[1] = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
        out[2] = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
        out[3] = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
    };
    float p[4], q[4];
    box(a, p);
    box(b, q);
    return p[0] < q[2] && q[0] < p[2] && p[1] < q[3] && q[1] < p[3];
}

class UiBatchTest : public ::testing::Test {
protected:
    // Skipping from SetUp keeps the test body from running, so no test draws text with an atlas
    // that did not open.
    void SetUp() override {
        std::string error;
        if (!atlas.Open(FindInterfaceFont(), error))
            GTEST_SKIP() << "no interface font: " << error;
    }
    // Regroups `mesh` and checks what must hold whatever it holds: the same triangles, runs of
    // one kind each (plain ones untextured), neighbours of different kinds, and every two
    // triangles that overlap drawn in their original order.
    const UiBatch& Check(const UiMesh& mesh) {
        const UiMesh* meshes[] = {&mesh};
        batch.Build(meshes, atlas.WhiteU(), atlas.WhiteV());
        const std::vector<Tri> in = Triangles(mesh.Vertices());
        const std::vector<Tri> out = Triangles(batch.Vertices());
        EXPECT_EQ(out.size(), in.size());
        std::vector<std::size_t> at(in.size()); // where each input triangle went
        std::vector<bool> taken(out.size());
        // Each input triangle takes the first equal output triangle still free. Identical
        // triangles are therefore paired in input order, and duplicates lying on each other do not
        // fail the order check below. As the counts are equal, all outputs being taken means that
        // none was lost, added or repeated.
        for (std::size_t i = 0; i < in.size(); ++i)
            for (std::size_t j = 0; j < out.size(); ++j)
                if (!taken[j] && out[j] == in[i]) {
                    at[i] = j;
                    taken[j] = true;
                    break;
                }
        EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](bool t) { return t; }));
        for (std::size_t i = 0; i < in.size(); ++i)
            for (std::size_t k = i + 1; k < in.size(); ++k)
                if (Overlap(in[i], in[k])) {
                    EXPECT_LT(at[i], at[k]) << i << " and " << k << " overlap";
                }
        // The runs must cover the vertices without gap or overlap: each starts where the counts
        // before it end, and the last ends at the end of the stream.
        std::size_t next = 0;
        for (std::size_t r = 0; r < batch.Runs().size(); ++r) {
            const UiRun& run = batch.Runs()[r];
            EXPECT_EQ(run.first, next);
            next += run.count;
            if (r > 0) {
                EXPECT_NE(run.textured, batch.Runs()[r - 1].textured);
            }
            for (std::size_t i = run.first; i < run.first + run.count; ++i) {
                const UiVertex& v = batch.Vertices()[i];
                const bool white = v.u == atlas.WhiteU() && v.v == atlas.WhiteV();
                // Only this direction is checked; a textured run may hold white vertices too.
                if (!run.textured) {
                    EXPECT_TRUE(white);
                }
            }
        }
        EXPECT_EQ(next, batch.Vertices().size());
        return batch;
    }
    GlyphAtlas atlas;
    UiBatch batch;
};

TEST_F(UiBatchTest, ButtonsSideBySideShareThreeRunsAndTextStaysOnItsButton) {
    UiMesh mesh;
    for (int i = 0; i < 4; ++i) {
        // The buttons start at 20, 240, 460 and 680 and are 200 wide, so gaps of 20 keep them from
        // overlapping and leave the batch free to merge across them.
        const dl::Rect r{20.0f + 220.0f * static_cast<float>(i), 40, 200, 60};
        mesh.RoundedRect(r, 12, Color{0.2f, 0.3f, 0.8f, 1}, atlas);
        mesh.Text("GO", r.x + 80, r.y + 20, 24, Color{1, 1, 1, 1}, atlas);
    }
    const UiBatch& b = Check(mesh);
    // Corners, the fills under the text, the text: however many buttons.
    ASSERT_EQ(b.Runs().size(), 3u);
    EXPECT_FALSE(b.Runs()[1].textured);
}

TEST_F(UiBatchTest, AFillOverTextStaysOverIt) {
    UiMesh mesh;
    mesh.Rect({0, 0, 300, 100}, Color{0, 0, 0, 1}, atlas);
    mesh.Text("SCORE", 10, 30, 30, Color{1, 1, 1, 1}, atlas);
    mesh.Rect({0, 0, 300, 100}, Color{0, 0, 0, 0.5f}, atlas); // a dimming panel on top
    mesh.Rect({500, 0, 50, 50}, Color{1, 0, 0, 1}, atlas);    // elsewhere: joins the last fill
    const UiBatch& b = Check(mesh);
    ASSERT_EQ(b.Runs().size(), 3u);
    // Six vertices are the two triangles of the first panel. The last run holds the dimming panel
    // and the separate square, six each; the panel cannot join the first run because the text lies
    // between them.
    EXPECT_EQ(b.Runs()[0].count, 6u);
    EXPECT_EQ(b.Runs()[2].count, 12u);
}

TEST_F(UiBatchTest, ScatteredPanelsKeepEveryOverlapInOrder) {
    // The fixed seed repeats the same number sequence on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0, 600), size(5, 200);
    for (int round = 0; round < 20; ++round) {
        UiMesh mesh;
        for (int i = 0; i < 40; ++i) {
            const dl::Rect r{pos(rng), pos(rng), size(rng), size(rng)};
            // Alpha runs from 0.5 to 0.89 and differs for each shape, so triangles of different
            // shapes cannot be mistaken for each other in Check.
            const Color c{1, 1, 1, 0.5f + 0.01f * static_cast<float>(i)};
            switch (rng() % 3) {
            case 0:
                mesh.Rect(r, c, atlas);
                break;
            case 1:
                mesh.RoundedRect(r, 8, c, atlas);
                break;
            default:
                mesh.Text("Ab", r.x, r.y, 20, c, atlas);
                break;
            }
        }
        Check(mesh);
    }
}

TEST_F(UiBatchTest, SeveralMeshesAreOneStreamAndAnEmptyOneIsNothing) {
    UiMesh a, b, empty;
    a.Rect({0, 0, 10, 10}, Color{1, 1, 1, 1}, atlas);
    b.Rect({20, 0, 10, 10}, Color{1, 1, 1, 1}, atlas);
    // An empty mesh and a null pointer between the two must neither break the run nor add to it: 6
    // + 6 vertices in one run.
    const UiMesh* meshes[] = {&a, &empty, nullptr, &b};
    batch.Build(meshes, atlas.WhiteU(), atlas.WhiteV());
    ASSERT_EQ(batch.Runs().size(), 1u);
    EXPECT_EQ(batch.Runs()[0].count, 12u);
    EXPECT_FALSE(batch.Runs()[0].textured);
    // The same batch is built again, so this also shows that nothing of the earlier result stays
    // behind.
    batch.Build({}, atlas.WhiteU(), atlas.WhiteV());
    EXPECT_TRUE(batch.Runs().empty());
    EXPECT_TRUE(batch.Vertices().empty());
}

} // namespace
} // namespace dl::desktop
