/*
 * Builds triangle lists in which every three vertices make one triangle, with lighting baked into
 * the vertex colours as the shapes are added. The lit shapes take their shade from SunShade and
 * then append like the flat ones. CutBelow and Fog rework the vertices already in the mesh, so
 * they act only on what was added before the call. Their free-function forms do the same work on a
 * plain range of vertices.
 */
#include "app/desktop/Geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace dl::desktop {

namespace {

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// From above, a little from the right and from behind the ship, so the faces the camera sees
// (tops and the sides facing it) read apart.
constexpr Vec3 kSun{0.35f, 0.85f, -0.4f};

} // namespace

Color Shade(Color c, float factor) {
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

Color Mix(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

float SunShade(Vec3 n) {
    // kSun is not of unit length, so its length is divided out below. The normal's length is too,
    // which lets callers pass a raw cross product.
    static const float sunLen = std::sqrt(kSun.x * kSun.x + kSun.y * kSun.y + kSun.z * kSun.z);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle with no area has a zero normal; it gets full brightness instead of a division by
    // zero.
    if (!(len > 0))
        return 1;
    const float d = (n.x * kSun.x + n.y * kSun.y + n.z * kSun.z) / (len * sunLen);
    // The absolute value makes both windings equally bright. A face along y gets about 0.93, along
    // z 0.73 and along x 0.71, which is what tells a box's sides apart.
    return 0.55f + 0.45f * std::fabs(d);
}

void Mesh::Triangle(Vec3 a, Vec3 b, Vec3 c, Color k) {
    const std::size_t n = vertices_.size();
    vertices_.resize(n + 3);
    Vertex* v = vertices_.data() + n;
    v[0] = {a.x, a.y, a.z, k.r, k.g, k.b, k.a};
    v[1] = {b.x, b.y, b.z, k.r, k.g, k.b, k.a};
    v[2] = {c.x, c.y, c.z, k.r, k.g, k.b, k.a};
}

void Mesh::LitTriangle(Vec3 a, Vec3 b, Vec3 c, Color color) {
    Triangle(a, b, c, Shade(color, SunShade(Cross(b - a, c - a))));
}

void Mesh::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
    Triangle(a, b, c, color);
    Triangle(a, c, d, color);
}

void Mesh::LitQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
    // The normal of a, b, c lights both halves, so no seam shows along the diagonal; d should lie
    // in the same plane.
    Quad(a, b, c, d, Shade(color, SunShade(Cross(b - a, c - a))));
}

void Mesh::Box(const BoxShape& box, Color color, unsigned faces) {
    // Corner i: bit 0 picks +x, bit 1 +y, bit 2 +z, in the box's own axes.
    Vec3 p[8];
    for (int i = 0; i < 8; ++i) {
        const float lx = (i & 1) ? box.half.x : -box.half.x;
        const float ly = (i & 2) ? box.half.y : -box.half.y;
        const float lz = (i & 4) ? box.half.z : -box.half.z;
        p[i] = {box.center.x + lx * box.cosA - ly * box.sinA,
                box.center.y + lx * box.sinA + ly * box.cosA, box.center.z + lz};
    }
    // A face's shade depends only on which axis it faces: three shades for the six faces.
    const float shade[3] = {SunShade({0, 0, 1}), SunShade({box.cosA, box.sinA, 0}),
                            SunShade({-box.sinA, box.cosA, 0})};
    // Each face wound the same way seen from outside, so the renderer may cull the back ones.
    const int corners[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4},
                               {1, 3, 7, 5}, {2, 3, 7, 6}, {0, 1, 5, 4}};
    // Bits above the sixth are dropped so that the popcount below equals the number of faces the
    // loop writes. A stray bit would leave unwritten vertices at the end of the list.
    const unsigned drawn = faces & 63u;
    const std::size_t first = vertices_.size();
    vertices_.resize(first + 6 * static_cast<std::size_t>(std::popcount(drawn)));
    Vertex* out = vertices_.data() + first;
    const auto put = [&out](Vec3 q, Color k) { *out++ = {q.x, q.y, q.z, k.r, k.g, k.b, k.a}; };
    for (int f = 0; f < 6; ++f) {
        if (!(drawn & (1u << f)))
            continue;
        const int a = corners[f][0], c = corners[f][2];
        int b = corners[f][1], d = corners[f][3];
        const Vec3 n = Cross(p[b] - p[a], p[c] - p[a]);
        // Points from the box's centre to the middle of the face, so its dot product with the
        // normal is negative when the winding faces inward.
        const Vec3 away = (p[a] + p[c]) * 0.5f - box.center;
        // Swapping b and d reverses the winding but keeps the diagonal a-c. The -z face, listed as
        // 0, 1, 3, 2, has a normal toward +z and is swapped here.
        if (n.x * away.x + n.y * away.y + n.z * away.z < 0)
            std::swap(b, d);
        // Faces come in opposite pairs, so f / 2 picks the axis: 0 and 1 are z, 2 and 3 are x, 4
        // and 5 are y.
        const Color k = Shade(color, shade[f / 2]);
        put(p[a], k);
        put(p[b], k);
        put(p[c], k);
        put(p[a], k);
        put(p[c], k);
        put(p[d], k);
    }
}

void Mesh::Rect(float x, float y, float width, float height, Color color) {
    Quad({x, y, 0}, {x + width, y, 0}, {x + width, y + height, 0}, {x, y + height, 0}, color);
}

void Mesh::Gradient(float x, float y, float width, float height, Color bottom, Color top) {
    const Vertex a{x, y, 0, bottom.r, bottom.g, bottom.b, bottom.a};
    const Vertex b{x + width, y, 0, bottom.r, bottom.g, bottom.b, bottom.a};
    const Vertex c{x + width, y + height, 0, top.r, top.g, top.b, top.a};
    const Vertex d{x, y + height, 0, top.r, top.g, top.b, top.a};
    vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
}

void CutTrianglesBelow(const Vertex* tri, std::size_t count, float y, std::vector<Vertex>& out) {
    const auto between = [y](const Vertex& a, const Vertex& b) {
        // Called only for an edge with one end at or above y and the other below, so the divisor
        // is never zero. The new vertex takes y itself, not an interpolated height, so rounding
        // cannot put it under the cut.
        const float t = (y - a.y) / (b.y - a.y);
        const auto at = [t](float p, float q) { return p + (q - p) * t; };
        return Vertex{at(a.x, b.x), y,           at(a.z, b.z), at(a.r, b.r), at(a.g, b.g),
                      at(a.b, b.b), at(a.a, b.a)};
    };
    // One or two vertices left over after the last whole triangle are ignored.
    for (std::size_t i = 0; i + 2 < count; i += 3, tri += 3) {
        int above = 0;
        // A vertex exactly at y counts as above, here and in the edge walk below; both tests must
        // agree.
        for (int k = 0; k < 3; ++k)
            above += tri[k].y >= y;
        if (above == 3) {
            out.insert(out.end(), tri, tri + 3);
            continue;
        }
        if (above == 0)
            continue;
        // Walk the edge in order, keeping what is above and adding where an edge crosses: a
        // triangle or a quad, in the same turning sense as before.
        Vertex poly[4];
        // One vertex above gives 1 kept + 2 crossings = 3 corners; two above give 2 + 2 = 4, the
        // most poly has to hold.
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = tri[k];
            const Vertex& b = tri[(k + 1) % 3];
            if (a.y >= y)
                poly[n++] = a;
            if ((a.y >= y) != (b.y >= y))
                poly[n++] = between(a, b);
        }
        // A fan from the first corner: three corners make one triangle, four make two.
        for (int k = 1; k + 1 < n; ++k)
            out.insert(out.end(), {poly[0], poly[k], poly[k + 1]});
    }
}

void Mesh::CutBelow(float y) {
    // A mesh that lies wholly above the cut is left as it is, without the copy.
    if (std::none_of(vertices_.begin(), vertices_.end(), [y](const Vertex& v) { return v.y < y; }))
        return;
    // The output needs a separate list, because appending to vertices_ could reallocate it while
    // its triangles are being read. The swap afterwards keeps both buffers for the next cut.
    scratch_.clear();
    CutTrianglesBelow(vertices_.data(), vertices_.size(), y, scratch_);
    vertices_.swap(scratch_);
}

void FogVertices(Vertex* first, Vertex* last, Vec3 eye, float start, float end, Color fog,
                 bool fadeAlpha) {
    // When end is not beyond start, the small minimum avoids a division by zero and the fog
    // becomes an almost hard edge.
    const float span = std::max(end - start, 1e-3f);
    // Comparing squared distances spares near vertices the square root.
    const float clear = start > 0 ? start * start : 0; // nearer than this: no fog
    for (Vertex* v = first; v != last; ++v) {
        const float dx = v->x - eye.x, dy = v->y - eye.y, dz = v->z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= clear)
            continue;
        // With start 10 and end 30, a vertex 20 away gets t = 0.5.
        const float t = Clamp01((std::sqrt(d2) - start) / span);
        if (t <= 0)
            continue;
        if (fadeAlpha) {
            // This scales the alpha the vertex already has, so fogging the same vertices twice
            // fades them twice.
            v->a *= 1 - t;
        } else {
            v->r += (fog.r - v->r) * t;
            v->g += (fog.g - v->g) * t;
            v->b += (fog.b - v->b) * t;
        }
    }
}

void Mesh::Fog(Vec3 eye, float start, float end, Color fog, bool fadeAlpha) {
    FogVertices(vertices_.data(), vertices_.data() + vertices_.size(), eye, start, end, fog,
                fadeAlpha);
}

} // namespace dl::desktop
