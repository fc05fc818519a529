#include "platform/BoxTrigger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Guarded.h"
#include "engine/TriggerPairs.h"
#include "platform/Runtime.h"

namespace dl {

using detail::Guarded;

namespace {
// The same bits, field for field (so -0 differs from 0, and a NaN equals itself).
bool SameBits(const Vec3& a, const Vec3& b) {
    std::uint64_t axy, bxy;
    std::uint32_t az, bz;
    std::memcpy(&axy, &a.x, sizeof axy);
    std::memcpy(&bxy, &b.x, sizeof bxy);
    std::memcpy(&az, &a.z, sizeof az);
    std::memcpy(&bz, &b.z, sizeof bz);
    return ((axy ^ bxy) | (az ^ bz)) == 0;
}
} // namespace

BoxTrigger::WorldBox BoxTrigger::ComputeWorldBox() const {
    const SceneObject& o = Owner();
    // Unturned and unscaled all the way up (most rows near the ship): the box only moves with
    // the positions, summed in the order the full transform adds them.
    const SceneObject* level = o.Parent();
    while (level && level->UnturnedAndUnscaled())
        level = level->Parent();
    if (!level) {
        if (o.UnturnedAndUnscaled()) {
            Vec3 c = o.localPosition + center;
            for (const SceneObject* up = o.Parent(); up; up = up->Parent())
                c = up->localPosition + c;
            return {
                c, std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f, 1,
                0};
        }
        return TurnedUnderPlainChain();
    }
    o.Fresh(); // once for every read below
    Extents& e = extents_;
    if (e.underPlainChain || e.shape != o.cache_.shape || !SameBits(e.size, size)) {
        const Vec3 scale = o.LossyScaleFresh();
        // The box's own x axis in the world, flattened onto the xy plane: only rotations about
        // z are honoured.
        const Vec3 xAxis = o.RotationFresh().Rotate({1, 0, 0});
        SetExtents(xAxis, scale);
        e.shape = o.cache_.shape;
        e.underPlainChain = false;
    }
    return {o.TransformPointFresh(center), e.halfX, e.halfY, e.halfZ, e.cosA, e.sinA};
}

void BoxTrigger::SetExtents(Vec3 xAxis, Vec3 scale) const {
    Extents& e = extents_;
    const float len = std::sqrt(xAxis.x * xAxis.x + xAxis.y * xAxis.y);
    e.cosA = 1;
    e.sinA = 0;
    if (len > 1e-6f) {
        e.cosA = xAxis.x / len;
        e.sinA = xAxis.y / len;
    }
    e.halfX = std::fabs(size.x * scale.x) * 0.5f;
    e.halfY = std::fabs(size.y * scale.y) * 0.5f;
    e.halfZ = std::fabs(size.z * scale.z) * 0.5f;
    e.size = size;
}

// A turned or scaled object whose parents are all unturned and unscaled (the banking ship, the
// turning rows): the object's world rotation is its own after the parents' identity, its world
// scale its own, and the centre goes through its own rotation and scale and then only moves.
// The same operations, in the same order, as the object's cached world transform would do,
// without keeping that cache fresh for the whole chain.
BoxTrigger::WorldBox BoxTrigger::TurnedUnderPlainChain() const {
    const SceneObject& o = Owner();
    Extents& e = extents_;
    if (!e.underPlainChain || !SameBits(e.euler, o.localEulerAngles) ||
        !SameBits(e.scale, o.localScale) || !SameBits(e.size, size)) {
        const Quat local = Quat::FromEuler(o.localEulerAngles);
        const Quat world = o.Parent() ? Quat{} * local : local;
        SetExtents(world.Rotate({1, 0, 0}), o.localScale);
        e.local = local;
        e.identity = local.x == 0 && local.y == 0 && local.z == 0 && local.w == 1 &&
                     o.localScale.x == 1 && o.localScale.y == 1 && o.localScale.z == 1;
        e.euler = o.localEulerAngles;
        e.scale = o.localScale;
        e.underPlainChain = true;
    }
    const bool origin = center.x == 0 && center.y == 0 && center.z == 0;
    Vec3 c = e.identity || origin ? o.localPosition + center
                                  : o.localPosition + e.local.Rotate(o.localScale * center);
    for (const SceneObject* up = o.Parent(); up; up = up->Parent())
        c = up->localPosition + c;
    return {c, e.halfX, e.halfY, e.halfZ, e.cosA, e.sinA};
}

// The box as ComputeWorldBox gives it, except for a turned box centred on its object's origin
// under unturned, unscaled parents whose turn is not known yet: its centre and extents need no
// rotation, so its angle is left out (`anglePending`) until a test needs it.
BoxTrigger::WorldBox BoxTrigger::WorldBoxAngleLater(bool& anglePending) const {
    anglePending = false;
    const SceneObject& o = Owner();
    const SceneObject* level = o.Parent();
    while (level && level->UnturnedAndUnscaled())
        level = level->Parent();
    const bool origin = center.x == 0 && center.y == 0 && center.z == 0;
    const Extents& e = extents_;
    if (level || !origin || o.UnturnedAndUnscaled() ||
        (e.underPlainChain && SameBits(e.euler, o.localEulerAngles) &&
         SameBits(e.scale, o.localScale) && SameBits(e.size, size)))
        return ComputeWorldBox();
    Vec3 c = o.localPosition + center;
    for (const SceneObject* up = o.Parent(); up; up = up->Parent())
        c = up->localPosition + c;
    const Vec3 scale = o.localScale;
    anglePending = true;
    return {c,
            std::fabs(size.x * scale.x) * 0.5f,
            std::fabs(size.y * scale.y) * 0.5f,
            std::fabs(size.z * scale.z) * 0.5f,
            1,
            0};
}

bool BoxTrigger::Overlap(const WorldBox& a, const WorldBox& b) {
    if (std::fabs(a.center.z - b.center.z) > a.halfZ + b.halfZ)
        return false;
    // Separating axes in the xy plane: the two axes of each box.
    const float dx = b.center.x - a.center.x;
    const float dy = b.center.y - a.center.y;
    const float axes[4][2] = {
        {a.cosA, a.sinA}, {-a.sinA, a.cosA}, {b.cosA, b.sinA}, {-b.sinA, b.cosA}};
    for (const auto& ax : axes) {
        const float dist = std::fabs(dx * ax[0] + dy * ax[1]);
        const float ra = a.halfX * std::fabs(a.cosA * ax[0] + a.sinA * ax[1]) +
                         a.halfY * std::fabs(-a.sinA * ax[0] + a.cosA * ax[1]);
        const float rb = b.halfX * std::fabs(b.cosA * ax[0] + b.sinA * ax[1]) +
                         b.halfY * std::fabs(-b.sinA * ax[0] + b.cosA * ax[1]);
        if (dist > ra + rb)
            return false;
    }
    return true;
}

void BoxTrigger::OnEnable() {
    Owner().GetRuntime().RegisterTrigger(*this);
}
void BoxTrigger::OnDisable() {
    Owner().GetRuntime().UnregisterTrigger(*this);
}

// --- the runtime's contact tracking ---

void Runtime::InitTriggers() {
    pairs_ = std::make_unique<TriggerPairs>();
    pairs_->entries.reserve(128);
    pairs_->previous.reserve(128);
    pairs_->current.reserve(128);
    pairs_->begun.reserve(32);
}

void Runtime::RegisterTrigger(BoxTrigger& trigger) {
    if (trigger.registered_)
        return;
    trigger.registered_ = true;
    trigger.id_ = pairs_->nextId++;
    triggers_.push_back(&trigger);
}

void Runtime::UnregisterTrigger(BoxTrigger& trigger) {
    if (!trigger.registered_)
        return;
    trigger.registered_ = false;
    std::erase(triggers_, &trigger);
    // A box that comes back gets a fresh id, so its contacts begin again.
}

void Runtime::RunTriggers() {
    TriggerPairs& p = *pairs_;
    p.entries.clear();
    // Most boxes sit on rows directly under one unturned, unscaled root container: their world
    // centre is the container's position plus the row's plus the centre, summed in the order
    // ComputeWorldBox sums them, with the container looked at once for all of its rows.
    const SceneObject* container = nullptr;
    bool plainRoot = false;
    bool anyNaN = false;
    for (BoxTrigger* t : triggers_) {
        const SceneObject& o = t->Owner();
        const SceneObject* parent = o.parent_;
        if (parent != container) {
            container = parent;
            plainRoot = parent && !parent->parent_ && parent->UnturnedAndUnscaled();
        }
        BoxTrigger::WorldBox box;
        bool anglePending = false;
        if (plainRoot && o.UnturnedAndUnscaled()) [[likely]] {
            const Vec3 c = parent->localPosition + (o.localPosition + t->center);
            box = {c,
                   std::fabs(t->size.x) * 0.5f,
                   std::fabs(t->size.y) * 0.5f,
                   std::fabs(t->size.z) * 0.5f,
                   1,
                   0};
        } else {
            box = t->WorldBoxAngleLater(anglePending);
        }
        const float minZ = box.center.z - box.halfZ;
        anyNaN |= std::isnan(minZ);
        p.entries.push_back({t, box, minZ, box.center.z + box.halfZ, anglePending});
    }
    // Sweep along z, the track's long axis: only boxes whose z intervals meet are tested. The
    // boxes usually come in order already (rows register as they come near, farther ones
    // later), so a few are put in place one by one: stably, which is the order the library's
    // sort gives so few boxes too. A start that is not a number has no place in that order:
    // then the library sorts them, as it always did.
    auto& e = p.entries;
    if (e.size() <= 16 && !anyNaN) {
        for (std::size_t i = 1; i < e.size(); ++i) {
            if (!(e[i].minZ < e[i - 1].minZ))
                continue;
            const TriggerPairs::Entry moving = e[i];
            std::size_t j = i;
            for (; j > 0 && moving.minZ < e[j - 1].minZ; --j)
                e[j] = e[j - 1];
            e[j] = moving;
        }
    } else {
        std::sort(e.begin(), e.end(), [](const auto& x, const auto& y) { return x.minZ < y.minZ; });
    }
    p.current.clear();
    p.begun.clear();
    // A box whose angle was left out gets it only for a pair that meets along z (the first
    // thing Overlap looks at, and all it looks at when they do not).
    const auto withAngle = [](TriggerPairs::Entry& entry) {
        if (entry.anglePending) {
            entry.box = entry.trigger->ComputeWorldBox();
            entry.anglePending = false;
        }
    };
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        auto& a = p.entries[i];
        for (std::size_t j = i + 1; j < p.entries.size() && p.entries[j].minZ <= a.maxZ; ++j) {
            auto& b = p.entries[j];
            if (a.trigger->Owner().IsDescendantOf(b.trigger->Owner()) ||
                b.trigger->Owner().IsDescendantOf(a.trigger->Owner()) ||
                &a.trigger->Owner() == &b.trigger->Owner())
                continue; // parts of one object do not touch themselves
            if (std::fabs(a.box.center.z - b.box.center.z) > a.box.halfZ + b.box.halfZ)
                continue;
            withAngle(a);
            withAngle(b);
            if (!BoxTrigger::Overlap(a.box, b.box))
                continue;
            const unsigned lo = std::min(a.trigger->id_, b.trigger->id_);
            const unsigned hi = std::max(a.trigger->id_, b.trigger->id_);
            const unsigned long long key = (static_cast<unsigned long long>(lo) << 32) | hi;
            p.current.push_back(key);
            if (!std::binary_search(p.previous.begin(), p.previous.end(), key))
                p.begun.push_back({key, a.trigger, b.trigger});
        }
    }
    std::sort(p.current.begin(), p.current.end());
    p.previous.swap(p.current);

    // Deliver after the sweep: the callbacks may move, disable or destroy boxes.
    for (std::size_t n = 0; n < p.begun.size(); ++n) {
        const auto contact = p.begun[n];
        BoxTrigger* sides[2][2] = {{contact.a, contact.b}, {contact.b, contact.a}};
        for (auto& side : sides) {
            BoxTrigger* self = side[0];
            BoxTrigger* other = side[1];
            if (!self->IsAlive() || !other->IsAlive() || !self->registered_ || !other->registered_)
                break;
            SceneObject& owner = self->Owner();
            for (std::size_t i = 0; i < owner.components_.size(); ++i) {
                Component& c = *owner.components_[i];
                if (c.IsActiveAndEnabled() && self->registered_ && other->registered_)
                    Guarded("OnTriggerEnter", c, [&] { c.OnTriggerEnter(*other); });
            }
        }
    }
}

} // namespace dl
