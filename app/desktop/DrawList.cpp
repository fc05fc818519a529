/*
 * Collects triangles as parts in groups, then puts them in a far-to-near order for drawing without
 * a depth buffer. Group, Part and Again first close the part still being filled, whose vertex
 * count is known only then. Order sorts the groups, then the parts within each, and Emit copies
 * their triangles into ordered_, split into runs by blending. CutBelow changes the pass meshes and
 * so belongs before Order; FogOrdered works on the ordered copy and so belongs after it. Subtract
 * stands apart and splits one box round another.
 */
#include "app/desktop/DrawList.h"

#include <algorithm>
#include <numeric>

namespace dl::desktop {

namespace {

// Boxes closer than this along an axis count as apart: the slices Subtract keeps overlap their
// neighbour by kSlice.
constexpr float kSlice = 1e-3f;
constexpr float kApart = 4 * kSlice;

float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 At(const Vertex& v) {
    return {v.x, v.y, v.z};
}

// A world point in a frame's own axes (turned about z round its centre).
Vec3 ToLocal(const BoxShape& frame, Vec3 p) {
    // Turns by the inverse of the frame's angle: with cosA 0 and sinA 1, a point one unit along
    // the world's +y from the centre comes out at local x = 1.
    const Vec3 d = p - frame.center;
    return {d.x * frame.cosA + d.y * frame.sinA, -d.x * frame.sinA + d.y * frame.cosA, d.z};
}

float Axis(Vec3 v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

} // namespace

void DrawList::Clear() {
    for (Mesh& m : meshes_)
        m.Clear();
    // ordered_ and runs_ are left alone: they hold the last result until the next Order.
    groups_.clear();
    parts_.clear();
}

void DrawList::Close() {
    // Only the last part can be open, since adding another closes it first. Its count is how far
    // the pass mesh has grown past `first`; a second call changes nothing.
    if (!parts_.empty() && parts_.back().open) {
        PartInfo& p = parts_.back();
        p.count = static_cast<std::uint32_t>(Of(p.pass).Vertices().size()) - p.first;
        p.open = false;
    }
}

void DrawList::Group(const BoxShape& frame, Layer layer) {
    Close();
    GroupInfo g;
    g.frame = frame;
    g.layer = layer;
    // A group's parts lie side by side in parts_, so a first index and a count describe them.
    g.firstPart = static_cast<std::uint32_t>(parts_.size());
    groups_.push_back(g);
}

Mesh& DrawList::Part(Pass pass, Shape shape, int rank) {
    Close();
    // Makes sure groups_.back() below exists, even for a part added before any group.
    if (groups_.empty())
        Group(BoxShape{});
    PartInfo p;
    p.pass = pass;
    p.shape = shape;
    p.rank = static_cast<std::int8_t>(rank);
    p.first = static_cast<std::uint32_t>(Of(pass).Vertices().size());
    p.open = true;
    parts_.push_back(p);
    ++groups_.back().parts;
    // All parts of a pass share this mesh. What the caller adds belongs to this part only until
    // the next call that closes it; filling it later would put vertices into another part's range.
    return meshes_[static_cast<int>(pass)];
}

void DrawList::Box(Pass pass, const BoxShape& box, Color color, unsigned faces, Shape shape,
                   int rank) {
    Part(pass, shape, rank).Box(box, color, faces);
    parts_.back().boxed = true;
    parts_.back().inside = box.center;
}

void DrawList::Again(std::size_t part, Shape shape, int rank) {
    Close();
    // Also catches LastPart() of an empty list, which wraps round to the largest index.
    if (part >= parts_.size())
        return;
    PartInfo p = parts_[part];
    p.shape = shape;
    p.rank = static_cast<std::int8_t>(rank);
    p.copy = true;
    // A copy of a copy names the original, so `source` is never a copy itself and CutBelow needs
    // only one lookup.
    p.source = parts_[part].copy ? parts_[part].source : static_cast<std::uint32_t>(part);
    parts_.push_back(p);
    ++groups_.back().parts;
}

bool DrawList::RangesCoverMeshes() const {
    for (int pass = 0; pass < kPasses; ++pass) {
        // Each range has to start where the one before it ended: counts of 36 and 12 need firsts
        // of 0 and 36 and a mesh of 48 vertices. Copies are passed over because their range is
        // counted already, and an open part runs to the mesh's end.
        std::uint32_t next = 0;
        for (const PartInfo& p : parts_) {
            if (static_cast<int>(p.pass) != pass || p.copy)
                continue;
            if (p.first != next)
                return false;
            next += p.open ? static_cast<std::uint32_t>(meshes_[pass].Vertices().size()) - p.first
                           : p.count;
        }
        if (next != meshes_[pass].Vertices().size())
            return false;
    }
    return true;
}

void DrawList::CutBelow(float y) {
    Close();
    for (int pass = 0; pass < kPasses; ++pass) {
        std::vector<Vertex>& v = meshes_[pass].Edit();
        // A pass with nothing below the height keeps its vertices and ranges as they are.
        if (std::none_of(v.begin(), v.end(), [y](const Vertex& p) { return p.y < y; }))
            continue;
        scratch_.clear();
        for (PartInfo& p : parts_) {
            if (static_cast<int>(p.pass) != pass)
                continue;
            if (p.copy) { // its source comes earlier and is cut already
                p.first = parts_[p.source].first;
                p.count = parts_[p.source].count;
                continue;
            }
            const auto first = static_cast<std::uint32_t>(scratch_.size());
            const Vertex* from = v.data() + p.first;
            if (std::none_of(from, from + p.count, [y](const Vertex& q) { return q.y < y; }))
                scratch_.insert(scratch_.end(), from, from + p.count);
            else
                CutTrianglesBelow(from, p.count, y, scratch_);
            // Replaced only now, as the old `first` was needed to find the vertices above. A cut
            // can change the count, so the ranges of later parts move too, whether or not they
            // were cut themselves.
            p.first = first;
            p.count = static_cast<std::uint32_t>(scratch_.size()) - first;
        }
        // Swapping keeps both buffers' storage for the next pass.
        v.swap(scratch_);
    }
}

void DrawList::Fog(Vec3 eye, float start, float end, Color fog) {
    Close();
    for (int pass = 0; pass < kPasses; ++pass) {
        // This edits the pass meshes, so an Order afterwards copies fogged vertices and FogOrdered
        // would fog them a second time.
        std::vector<Vertex>& v = meshes_[pass].Edit();
        FogVertices(v.data(), v.data() + v.size(), eye, start, end, fog,
                    pass == static_cast<int>(Pass::Glow));
    }
}

void DrawList::FogOrdered(Vec3 eye, float start, float end, Color fog) {
    // ordered_ mixes the passes; only the run's flag still tells which vertices glow.
    for (const DrawRun& run : runs_)
        FogVertices(ordered_.data() + run.first, ordered_.data() + run.first + run.count, eye,
                    start, end, fog, run.blended);
}

void DrawList::Measure(PartInfo& part, const BoxShape& frame) const {
    const Vertex* v = Of(part.pass).Vertices().data() + part.first;
    // A part with no vertices, as a cut can leave, returns before v[0] is read and before the
    // division by the count.
    if (part.count == 0) {
        part.lo = part.hi = part.centre = frame.center;
        return;
    }
    Vec3 lo = ToLocal(frame, At(v[0])), hi = lo, sum{};
    for (std::uint32_t i = 0; i < part.count; ++i) {
        const Vec3 w = At(v[i]);
        const Vec3 l = ToLocal(frame, w);
        lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
        hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
        sum = sum + w;
    }
    // Taken from the vertices that remain, so a cut part is compared by what is left of it. These
    // bounds are in the group's axes, while the centre is in the world's.
    part.lo = lo;
    part.hi = hi;
    // The mean of its vertices lies within a convex solid only when all its faces are there.
    part.centre = part.boxed ? part.inside : sum * (1.0f / static_cast<float>(part.count));
}

void DrawList::PushRange(const Vertex* first, std::uint32_t count, bool blended) {
    // Ranges blended alike extend one run, and a change starts another, so the painting order
    // holds across blended and plain triangles. `first` must not point into ordered_, whose
    // storage the insert may move.
    if (runs_.empty() || runs_.back().blended != blended)
        runs_.push_back({static_cast<std::uint32_t>(ordered_.size()), 0, blended});
    ordered_.insert(ordered_.end(), first, first + count);
    runs_.back().count += count;
}

void DrawList::Emit(const PartInfo& part, Vec3 eye) {
    const Vertex* v = Of(part.pass).Vertices().data() + part.first;
    const bool blended = part.pass == Pass::Glow;
    const std::uint32_t n = part.count / 3;
    if (part.shape == Shape::Loose) {
        if (blended) {
            PushRange(v, n * 3, true);
            return;
        }
        // Far to near, each by its centre.
        triangles_.resize(n);
        triangleKeys_.resize(n);
        for (std::uint32_t t = 0; t < n; ++t) {
            const Vec3 c = (At(v[t * 3]) + At(v[t * 3 + 1]) + At(v[t * 3 + 2])) * (1.0f / 3);
            const Vec3 d = c - eye;
            triangles_[t] = t;
            // The squared distance sorts the same way and spares the root.
            triangleKeys_[t] = Dot(d, d);
        }
        // Equal distances go by index, since std::sort promises no order for ties and triangles
        // could otherwise swap.
        std::sort(triangles_.begin(), triangles_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return triangleKeys_[a] > triangleKeys_[b] ||
                   (triangleKeys_[a] == triangleKeys_[b] && a < b);
        });
        for (std::uint32_t t : triangles_)
            PushRange(v + t * 3, 3, false);
        return;
    }
    // A convex solid: a face is turned to the eye when its outward normal points at it. The
    // centre is inside, so the normal points out when it points away from the centre; a and
    // the triangle's middle lie in the same plane, so a stands for it.
    const auto facing = [&](const Vertex* tri) {
        const Vec3 a = At(tri[0]), b = At(tri[1]), c = At(tri[2]);
        // The winding does not matter, as the normal's sign cancels out. With the centre at 0, a
        // face at z = -1 and the eye at z = -5, a normal of (0, 0, 1) points inward and toEye is
        // 4, so the face is turned to the eye. Edge on, toEye is 0 and the face counts as turned
        // away.
        const Vec3 normal = Cross(b - a, c - a);
        const float toEye = Dot(normal, a - eye);
        return Dot(normal, a - part.centre) < 0 ? toEye > 0 : toEye < 0;
    };
    // An opaque solid's far side would be painted over by its near side, so Convex leaves it out;
    // through a blended one it shows.
    const bool back = part.shape == Shape::Back || (part.shape == Shape::Convex && blended);
    const bool front = part.shape != Shape::Back;
    facing_.resize(n);
    for (std::uint32_t t = 0; t < n; ++t)
        facing_[t] = facing(v + t * 3);
    // Neighbouring triangles turned alike (a face's two halves) go in one copy.
    const auto pass = [&](bool wanted) {
        for (std::uint32_t t = 0; t < n;) {
            if (static_cast<bool>(facing_[t]) != wanted) {
                ++t;
                continue;
            }
            // Flags 1 1 0 1 with `wanted` true make two copies: six vertices from triangle 0, then
            // three from triangle 3.
            std::uint32_t end = t + 1;
            while (end < n && static_cast<bool>(facing_[end]) == wanted)
                ++end;
            PushRange(v + t * 3, (end - t) * 3, blended);
            t = end;
        }
    };
    // Faces of a convex solid turned the same way do not cover one another, so neither half needs
    // sorting.
    if (back)
        pass(false);
    if (front)
        pass(true);
}

void DrawList::Order(Vec3 eye) {
    Close();
    ordered_.clear();
    runs_.clear();
    groupOrder_.clear();
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
        GroupInfo& group = groups_[g];
        // An empty group's firstPart belongs to a later group or lies past the end.
        if (group.parts == 0)
            continue;
        const Vec3 d = group.frame.center - eye;
        group.key = Dot(d, d);
        groupOrder_.push_back(g);
        // A box alone needs no measuring: it is drawn as it is, its faces turned from its centre.
        if (group.parts == 1 && parts_[group.firstPart].boxed) {
            // Its bounds and distance stay unset, which does no harm: a group of one part goes
            // straight to Emit below.
            parts_[group.firstPart].centre = parts_[group.firstPart].inside;
            continue;
        }
        for (std::uint32_t i = 0; i < group.parts; ++i) {
            PartInfo& p = parts_[group.firstPart + i];
            Measure(p, group.frame);
            const Vec3 e = p.centre - eye;
            p.distance = Dot(e, e);
        }
    }
    // The layer outranks distance, and the index settles ties, so groups equally far away keep the
    // order they were added in.
    std::sort(groupOrder_.begin(), groupOrder_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const GroupInfo &x = groups_[a], &y = groups_[b];
        if (x.layer != y.layer)
            return x.layer < y.layer;
        if (x.key != y.key)
            return x.key > y.key;
        return a < b;
    });
    for (std::uint32_t g : groupOrder_) {
        const GroupInfo& group = groups_[g];
        if (group.parts == 1) {
            Emit(parts_[group.firstPart], eye);
            continue;
        }
        const Vec3 local = ToLocal(group.frame, eye);
        const BoxShape& f = group.frame;
        for (std::uint32_t i = 0; i < group.parts; ++i) {
            PartInfo& p = parts_[group.firstPart + i];
            p.everywhere = false;
            // The bounds start inside out, so the first corner sets both ends.
            p.u0 = p.v0 = 1e30f;
            p.u1 = p.v1 = -1e30f;
            for (int c = 0; c < 8 && !p.everywhere; ++c) {
                // The bits of c choose the corner: c = 5 takes hi.x, lo.y and hi.z.
                const float x = (c & 1) ? p.hi.x : p.lo.x, y = (c & 2) ? p.hi.y : p.lo.y;
                // The corner is turned back into the world's axes, the reverse of ToLocal, because
                // the view's bounds are taken along the world's z.
                const Vec3 d{f.center.x + x * f.cosA - y * f.sinA - eye.x,
                             f.center.y + x * f.sinA + y * f.cosA - eye.y,
                             f.center.z + ((c & 4) ? p.hi.z : p.lo.z) - eye.z};
                // At or behind the eye the division below would blow up or change sign. Written as
                // a negation, the test catches NaN too.
                if (!(d.z > 1e-3f)) {
                    p.everywhere = true;
                    break;
                }
                const float u = d.x / d.z, v = d.y / d.z;
                p.u0 = std::min(p.u0, u);
                p.u1 = std::max(p.u1, u);
                p.v0 = std::min(p.v0, v);
                p.v1 = std::max(p.v1, v);
            }
        }
        // Parts whose views do not meet cannot hide one another: no order between them.
        const auto meet = [](const PartInfo& a, const PartInfo& b) {
            // An `everywhere` part left the corner loop early, so its bounds are incomplete and it
            // is taken to meet all others. Bounds that just touch count as meeting.
            return a.everywhere || b.everywhere ||
                   (a.u0 <= b.u1 && b.u0 <= a.u1 && a.v0 <= b.v1 && b.v0 <= a.v1);
        };
        // Whether `a` may go before `b`: some plane parts them with the eye on b's side, so
        // nothing of `a` can hide anything of `b`.
        const auto before = [&](const PartInfo& a, const PartInfo& b) {
            for (int k = 0; k < 3; ++k) {
                // The plane lies midway in the gap. With `a` ending at 1 and `b` starting at 2 it
                // is at 1.5: an eye at 3 lets `a` go first, and an eye at 1 lets `b` go first when
                // the two are asked the other way round.
                const float eyeK = Axis(local, k);
                if (Axis(a.hi, k) <= Axis(b.lo, k) + kApart &&
                    eyeK > (Axis(a.hi, k) + Axis(b.lo, k)) * 0.5f)
                    return true;
                if (Axis(b.hi, k) <= Axis(a.lo, k) + kApart &&
                    eyeK < (Axis(b.hi, k) + Axis(a.lo, k)) * 0.5f)
                    return true;
            }
            return false;
        };
        partOrder_.resize(group.parts);
        // Holds indices into parts_. In the tables below, i and j are places in this sorted list
        // instead.
        std::iota(partOrder_.begin(), partOrder_.end(), group.firstPart);
        std::sort(partOrder_.begin(), partOrder_.end(), [&](std::uint32_t a, std::uint32_t b) {
            const PartInfo &x = parts_[a], &y = parts_[b];
            if (x.rank != y.rank)
                return x.rank < y.rank;
            if (x.distance != y.distance)
                return x.distance > y.distance;
            return a < b;
        });
        // Which must go before which: the one that may when only one may, else (when neither
        // may hide the other, as far as their boxes tell) the first by rank and distance.
        const std::size_t k = partOrder_.size();
        precede_.assign(k * k, 0);
        // waiting_[j] counts the parts still to be drawn before j.
        waiting_.assign(k, 0);
        taken_.assign(k, 0);
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = i + 1; j < k; ++j) {
                const PartInfo &a = parts_[partOrder_[i]], &b = parts_[partOrder_[j]];
                if (!meet(a, b))
                    continue;
                const bool ab = before(a, b), ba = before(b, a);
                // Each may go first, by planes on different axes, so neither hides the other and
                // no rule is needed.
                if (ab && ba)
                    continue;
                // partOrder_ is sorted by rank and distance: i comes first unless the boxes say
                // otherwise.
                const bool iFirst = ab || !ba;
                // The mark and the count change together, because the drawing loop lowers waiting_
                // once for each mark.
                precede_[iFirst ? i * k + j : j * k + i] = 1;
                ++waiting_[iFirst ? j : i];
            }
        // Next, the first part left that waits for none; where the rules go round in a circle,
        // simply the first part left.
        for (std::size_t done = 0; done < k; ++done) {
            // k stands for "none found". The search starts from the front each time, so of the
            // parts free to go, the first by rank and distance is taken.
            std::size_t pick = k;
            for (std::size_t i = 0; i < k && pick == k; ++i)
                if (!taken_[i] && waiting_[i] == 0)
                    pick = i;
            // Guarantees a pick in each round, so all k parts are drawn exactly once even when the
            // rules form a circle.
            for (std::size_t i = 0; i < k && pick == k; ++i)
                if (!taken_[i])
                    pick = i;
            taken_[pick] = 1;
            // Each part is taken once and so lowers each of its marks once; waiting_ cannot drop
            // below zero, even for a part taken early out of a circle.
            for (std::size_t j = 0; j < k; ++j)
                if (precede_[pick * k + j])
                    --waiting_[j];
            Emit(parts_[partOrder_[pick]], eye);
        }
    }
}

// Pieces are appended and `out` is not cleared. `b` must not be an element of `out`, since
// push_back may move the storage while `b` is still being read.
void Subtract(const BoxShape& b, const BoxShape& a, std::vector<BoxShape>& out) {
    // Both boxes are turned alike, so in b's axes a's half sizes hold unchanged and only its
    // centre needs converting.
    const Vec3 c = ToLocal(b, a.center);
    float lo[3] = {-b.half.x, -b.half.y, -b.half.z}, hi[3] = {b.half.x, b.half.y, b.half.z};
    // `a` a slice smaller all round: a face of `b` lying in one of a's is kept.
    const float alo[3] = {c.x - a.half.x + kSlice, c.y - a.half.y + kSlice,
                          c.z - a.half.z + kSlice};
    const float ahi[3] = {c.x + a.half.x - kSlice, c.y + a.half.y - kSlice,
                          c.z + a.half.z - kSlice};
    bool overlap = true;
    // They overlap only if they do on all three axes; otherwise `b` is passed on whole.
    for (int k = 0; k < 3; ++k)
        overlap = overlap && lo[k] < ahi[k] && alo[k] < hi[k];
    if (!overlap) {
        out.push_back(b);
        return;
    }
    const auto piece = [&](const float* l, const float* h) {
        const Vec3 mid{(l[0] + h[0]) * 0.5f, (l[1] + h[1]) * 0.5f, (l[2] + h[2]) * 0.5f};
        BoxShape p = b;
        // The middle is turned from b's axes back into the world; the angle comes along with the
        // copy of `b`.
        p.center = {b.center.x + mid.x * b.cosA - mid.y * b.sinA,
                    b.center.y + mid.x * b.sinA + mid.y * b.cosA, b.center.z + mid.z};
        p.half = {(h[0] - l[0]) * 0.5f, (h[1] - l[1]) * 0.5f, (h[2] - l[2]) * 0.5f};
        out.push_back(p);
    };
    // Peels slabs off `b` axis by axis. With `b` from -2 to 2 and `a` from -1 to 1 on each axis, x
    // gives slabs from -2 to -0.999 and from 0.999 to 2, y and z do the same within what remains,
    // and the core inside `a` is dropped. If `a` covers `b` with room to spare, nothing is added.
    for (int k = 0; k < 3; ++k) {
        if (lo[k] < alo[k]) {
            float h[3] = {hi[0], hi[1], hi[2]};
            h[k] = alo[k];
            piece(lo, h);
            // Narrowing the rest keeps later pieces from overlapping this one.
            lo[k] = alo[k];
        }
        if (hi[k] > ahi[k]) {
            float l[3] = {lo[0], lo[1], lo[2]};
            l[k] = ahi[k];
            piece(l, hi);
            hi[k] = ahi[k];
        }
    }
}

} // namespace dl::desktop
