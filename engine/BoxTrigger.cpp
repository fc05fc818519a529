#include "platform/BoxTrigger.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/Guarded.h"
#include "engine/TriggerPairs.h"
#include "platform/Runtime.h"

namespace dl {

using detail::Guarded;

BoxTrigger::WorldBox BoxTrigger::ComputeWorldBox() const {
    const SceneObject& o = Owner();
    // Unturned and unscaled all the way up (most rows near the ship): the box only moves with
    // the positions, summed in the order the full transform adds them.
    Vec3 c = center;
    const SceneObject* level = &o;
    for (; level; level = level->Parent()) {
        if (!(level->localEulerAngles == Vec3{}) || !(level->localScale == Vec3::One()))
            break;
        c = level->localPosition + c;
    }
    if (!level)
        return {c, std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f, 1,
                0};
    o.Fresh(); // once for every read below
    Extents& e = extents_;
    if (e.shape != o.cache_.shape || std::bit_cast<std::array<std::uint32_t, 3>>(e.size) !=
                                         std::bit_cast<std::array<std::uint32_t, 3>>(size)) {
        const Vec3 scale = o.LossyScaleFresh();
        // The box's own x axis in the world, flattened onto the xy plane: only rotations about
        // z are honoured.
        const Vec3 xAxis = o.RotationFresh().Rotate({1, 0, 0});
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
        e.shape = o.cache_.shape;
    }
    return {o.TransformPointFresh(center), e.halfX, e.halfY, e.halfZ, e.cosA, e.sinA};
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
    for (BoxTrigger* t : triggers_) {
        const auto box = t->ComputeWorldBox();
        p.entries.push_back({t, box, box.center.z - box.halfZ, box.center.z + box.halfZ});
    }
    // Sweep along z, the track's long axis: only boxes whose z intervals meet are tested.
    std::sort(p.entries.begin(), p.entries.end(),
              [](const auto& a, const auto& b) { return a.minZ < b.minZ; });
    p.current.clear();
    p.begun.clear();
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const auto& a = p.entries[i];
        for (std::size_t j = i + 1; j < p.entries.size() && p.entries[j].minZ <= a.maxZ; ++j) {
            const auto& b = p.entries[j];
            if (a.trigger->Owner().IsDescendantOf(b.trigger->Owner()) ||
                b.trigger->Owner().IsDescendantOf(a.trigger->Owner()) ||
                &a.trigger->Owner() == &b.trigger->Owner())
                continue; // parts of one object do not touch themselves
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
