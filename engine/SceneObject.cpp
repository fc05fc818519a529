/*
 * Holds a tree of scene objects and works out their world transforms, activity and component
 * wiring. The local position, angles and scale are plain fields written without notice, so world
 * queries first run Fresh(), which climbs to the root, compares the fields with cached copies and
 * hands out a new stamp where something differs. The methods ending in Fresh rely on that having
 * been done and build world values only when asked. Activity is cached in a similar way against a
 * counter in the runtime, which is also told when an object or component turns on or off.
 */
#include "platform/SceneObject.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {

SceneObject::~SceneObject() = default;

namespace detail {

// Ids start at 1. Relaxed order is enough, since callers need distinct numbers and no other memory
// is published through the counter.
int NextLookupId() {
    static std::atomic<int> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Open addressing over the two type_info addresses. A pair answers the same for every instance
// (the most-derived type decides it), so an entry never goes stale. When the table is full the
// cast is simply made each time.
bool IsAAnswer(const std::type_info& actual, const std::type_info& wanted, bool (*cast)(void*),
               void* ctx) {
    struct Entry {
        const std::type_info* actual;
        const std::type_info* wanted;
        bool isA;
    };
    constexpr std::size_t kSize = 1024; // a power of two
    // One table per thread, so lookups need no lock. Zero initialisation leaves actual null, which
    // marks a slot as empty.
    thread_local Entry table[kSize] = {};
    const auto a = reinterpret_cast<std::uintptr_t>(&actual);
    const auto w = reinterpret_cast<std::uintptr_t>(&wanted);
    std::size_t i = static_cast<std::size_t>((a >> 4) * 0x9E3779B1u ^ (w >> 4) * 0x85EBCA77u);
    // At most 16 neighbouring slots are tried, with the mask wrapping i round the end. A crowded
    // stretch therefore falls back to the plain cast even while other slots are free.
    for (std::size_t probe = 0; probe < 16; ++probe, ++i) {
        Entry& e = table[i & (kSize - 1)];
        if (e.actual == &actual && e.wanted == &wanted)
            return e.isA;
        // Entries are never removed, so the first empty slot proves that the pair is not stored
        // further along.
        if (!e.actual) {
            e = {&actual, &wanted, cast(ctx)};
            return e.isA;
        }
    }
    return cast(ctx);
}

} // namespace detail

// Moves the object under another parent, or makes it a root when parent is null. With keepWorld
// the local fields are recomputed so that it stays where it was; without it they keep their values
// and the object may jump.
void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_)
        return;
    // A cycle would make the walks along parent_ endless, so it is refused before anything has
    // changed.
    if (parent == this || (parent && parent->IsDescendantOf(*this))) {
        Log("SetParent refused: " + name_ + " cannot become a child of its own descendant");
        return;
    }
    // These four must be read before Adopt: afterwards the same calls would answer through the new
    // parent.
    const bool wasActive = ActiveInHierarchy();
    const Vec3 worldPos = Position();
    const Quat worldRot = Rotation();
    const Vec3 worldScale = LossyScale();

    runtime_->Adopt(*this, parent);

    if (keepWorld) {
        SetPosition(worldPos);
        // RotationFresh() multiplies parent by local, so the local part is the parent's inverse
        // times the world rotation.
        const Quat local = parent ? parent->Rotation().Inverse() * worldRot : worldRot;
        localEulerAngles = local.ToEuler();
        const Vec3 ps = parent ? parent->LossyScale() : Vec3::One();
        // A parent scale of zero cannot be divided out, so the world figure is kept for that axis.
        // Otherwise a world scale of 6 under a parent scale of 2 becomes a local 3.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    // Compared only after the transform is settled, so whatever the notice runs sees the final
    // placement. Moving between two active or two inactive parents sends none.
    const bool isActive = ActiveInHierarchy();
    if (wasActive && !isActive)
        runtime_->DeliverDeactivation(*this);
    else if (!wasActive && isActive)
        runtime_->DeliverActivation(*this);
}

// A linear search among the parent's children, or among the runtime's roots for an object without
// a parent. Gives -1 when the object is not in that list.
int SceneObject::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : runtime_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
            return static_cast<int>(i);
    return -1;
}

// The index counts positions after the object has been taken out. In A, B, C, moving A to 2 gives
// B, C, A; 9 is clamped to the same result, and -1 puts it first.
void SceneObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : runtime_->roots_;
    const int current = SiblingIndex();
    if (current < 0)
        return;
    list.erase(list.begin() + current);
    index = std::max(0, std::min(index, static_cast<int>(list.size())));
    list.insert(list.begin() + index, this);
}

// Walks down one name per slash, so "Arm/Hand" is a child Hand of a direct child Arm. Among equal
// names the first child wins, with no return to try the others. An empty path gives the object
// itself, and inactive children are found too.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const SceneObject* c : at->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next)
            return nullptr;
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

// Strict: an object does not count as its own descendant, which is why SetParent tests for itself
// separately.
bool SceneObject::IsDescendantOf(const SceneObject& ancestor) const {
    for (const SceneObject* p = parent_; p; p = p->parent_)
        if (p == &ancestor)
            return true;
    return false;
}

bool SceneObject::ActiveInHierarchy() const {
    // Remembered until a flag or a parent changes anywhere in the runtime's scene.
    const std::uint64_t activity = runtime_->activity_;
    if (activityStamp_ == activity)
        return activeInHierarchy_;
    bool active = true;
    // Stops at the first inactive object on the way up, since one is enough to decide.
    for (const SceneObject* o = this; o && active; o = o->parent_)
        active = o->activeSelf_;
    activeInHierarchy_ = active;
    activityStamp_ = activity;
    return active;
}

void SceneObject::SetActive(bool active) {
    if (active == activeSelf_)
        return;
    const bool was = ActiveInHierarchy();
    activeSelf_ = active;
    // Has to come between the two queries. It outdates the remembered answers of this object and
    // of its descendants, so the second query walks the parents again instead of repeating the
    // first.
    ++runtime_->activity_;
    const bool now = ActiveInHierarchy();
    if (was && !now)
        runtime_->DeliverDeactivation(*this);
    else if (!was && now)
        runtime_->DeliverActivation(*this);
}

namespace {

// Bitwise, so a NaN written into a field still reads as unchanged the next time, and -0 as
// different from 0 (the cache then gives exactly what the fields give).
// Non-zero when the bits differ: two loads a side, no branches.
std::uint64_t BitDiff(const Vec3& a, const Vec3& b) {
    std::uint64_t axy, bxy;
    std::memcpy(&axy, &a, sizeof axy); // x and y
    std::memcpy(&bxy, &b, sizeof bxy);
    return (axy ^ bxy) | (std::bit_cast<std::uint32_t>(a.z) ^ std::bit_cast<std::uint32_t>(b.z));
}
bool SameBits(const Vec3& a, const Vec3& b) {
    return BitDiff(a, b) == 0;
}

// Bits of TransformCache::built, one for each world value that is currently valid. They are apart
// so that a plain move can drop the position and keep the other two.
enum Built : std::uint8_t { kRotation = 1, kPosition = 2, kScale = 4 };

} // namespace

// Brings the cache up to date with the local fields, ancestors first, and returns its stamp. The
// stamp changes when anything here or above changes; shape changes only when a rotation, a scale
// or a parent link does. Children compare both, so when a parent merely slides sideways they
// rebuild their world position but keep their world rotation and scale.
std::uint64_t SceneObject::Fresh() const {
    TransformCache& c = cache_;
    std::uint64_t parentStamp = 0, parentShape = 0;
    if (parent_) {
        parentStamp = parent_->Fresh();
        parentShape = parent_->cache_.shape;
    }
    // A stamp of 0 means that the cache was never filled. The parent pointer is compared as well
    // as its stamp, so a new parent is noticed.
    if (c.stamp != 0 && c.parent == parent_ && c.parentStamp == parentStamp &&
        (BitDiff(c.position, localPosition) | BitDiff(c.euler, localEulerAngles) |
         BitDiff(c.scale, localScale)) == 0)
        return c.stamp;
    // Must be worked out before the copies below are overwritten. Tracking the angles apart spares
    // the conversion to a quaternion when only position or scale moved.
    const bool eulerChanged = c.stamp == 0 || !SameBits(c.euler, localEulerAngles);
    const bool shapeChanged = eulerChanged || !SameBits(c.scale, localScale) ||
                              c.parent != parent_ || c.parentShape != parentShape;
    if (eulerChanged) {
        c.euler = localEulerAngles;
        c.localRotation = Quat::FromEuler(localEulerAngles);
    }
    c.position = localPosition;
    c.scale = localScale;
    c.parent = parent_;
    c.parentStamp = parentStamp;
    c.parentShape = parentShape;
    if (shapeChanged) {
        const Quat& q = c.localRotation;
        // Exact comparison on purpose: this flag lets the point transforms skip rotation and scale
        // altogether, so nearly identity is not enough. The position plays no part in it.
        c.identity = q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1 && localScale.x == 1 &&
                     localScale.y == 1 && localScale.z == 1;
        c.built = 0;
        c.shape = ++runtime_->transformStamps_;
    } else {
        c.built &= static_cast<std::uint8_t>(~kPosition); // rotation and scale still hold
    }
    // Taken even for a plain move, so that children see a different parentStamp and drop their
    // world position.
    c.stamp = ++runtime_->transformStamps_;
    return c.stamp;
}

// Depends on this object's own angles alone, so the climb through the ancestors is skipped while
// those are unchanged.
Quat SceneObject::LocalRotation() const {
    if (cache_.stamp == 0 || !SameBits(cache_.euler, localEulerAngles))
        Fresh();
    return cache_.localRotation;
}

Vec3 SceneObject::Position() const {
    Fresh();
    TransformCache& c = cache_;
    if (!(c.built & kPosition)) {
        // Fresh() has already refreshed the ancestors, so the parent's unchecked variant is
        // enough.
        c.worldPosition = parent_ ? parent_->TransformPointFresh(localPosition) : localPosition;
        c.built |= kPosition;
    }
    return c.worldPosition;
}

// Writes only the local field; the next Fresh() notices the difference. Under a parent scaled to
// zero on an axis, the inverse gives 0 there and the world position cannot be reached.
void SceneObject::SetPosition(Vec3 world) {
    localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quat SceneObject::Rotation() const {
    Fresh();
    return RotationFresh();
}

// Call only after Fresh() on this object or a descendant. The recursion fills in the ancestors'
// world rotations too, so siblings asked later reuse them.
Quat SceneObject::RotationFresh() const {
    TransformCache& c = cache_;
    if (!(c.built & kRotation)) {
        c.worldRotation = parent_ ? parent_->RotationFresh() * c.localRotation : c.localRotation;
        c.built |= kRotation;
    }
    return c.worldRotation;
}

void SceneObject::SetEulerAngles(Vec3 world) {
    const Quat q = Quat::FromEuler(world);
    localEulerAngles = (parent_ ? parent_->Rotation().Inverse() * q : q).ToEuler();
}

Vec3 SceneObject::LossyScale() const {
    Fresh();
    return LossyScaleFresh();
}

// Multiplies the scales axis by axis and leaves rotation out, so it is only approximate below a
// rotated parent with uneven scale.
Vec3 SceneObject::LossyScaleFresh() const {
    TransformCache& c = cache_;
    if (!(c.built & kScale)) {
        c.worldScale = parent_ ? parent_->LossyScaleFresh() * localScale : localScale;
        c.built |= kScale;
    }
    return c.worldScale;
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
    Fresh();
    return TransformPointFresh(local);
}

// Scales, rotates, then offsets, and hands the result to the parent until the root is passed.
// Unrotated, with position 1 and scale 2 on x, a local 3 becomes 1 + 2 * 3 = 7.
Vec3 SceneObject::TransformPointFresh(Vec3 local) const {
    const TransformCache& c = cache_;
    // The origin (a box's usual centre) stays the origin whatever the rotation and scale.
    const bool origin = local.x == 0 && local.y == 0 && local.z == 0;
    const Vec3 inParent = c.identity || origin
                              ? localPosition + local
                              : localPosition + c.localRotation.Rotate(localScale * local);
    return parent_ ? parent_->TransformPointFresh(inParent) : inParent;
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
    Fresh();
    return InverseTransformPointFresh(world);
}

// Undoes TransformPointFresh in reverse, so the root's transform comes off first and this object's
// last. In the same example (7 - 1) / 2 gives 3 again. An axis scaled to zero has no inverse and
// yields 0.
Vec3 SceneObject::InverseTransformPointFresh(Vec3 world) const {
    const Vec3 inParent = parent_ ? parent_->InverseTransformPointFresh(world) : world;
    if (cache_.identity)
        return inParent - localPosition;
    const Vec3 r = cache_.localRotation.Inverse().Rotate(inParent - localPosition);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(r.x, localScale.x), div(r.y, localScale.y), div(r.z, localScale.z)};
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    // The reference is taken before the move, which leaves the pointer null. Owner and list are
    // set before the runtime is told, so it sees a component already in place.
    Component& c = *component;
    c.owner_ = this;
    components_.push_back(std::move(component));
    runtime_->OnComponentAttached(c);
}

RoutineHandle SceneObject::StartRoutine(Routine routine) {
    return runtime_->StartRoutine(*this, std::move(routine));
}

void SceneObject::StopAllRoutines() {
    runtime_->StopRoutines(*this);
}

// The mark goes on the topmost ancestor at the time of the call, not on this object; a later
// change of parent does not carry it along.
void SceneObject::SurviveSceneChange() {
    SceneObject* root = this;
    while (root->parent_)
        root = root->parent_;
    root->survivesSceneChange_ = true;
}

// --- Component ---

void Component::SetEnabled(bool enabled) {
    // The flag is stored even while the owner is inactive or the component is only Created; the
    // runtime hears of it only when it takes effect now. Testing the stage first also means that a
    // Created component never reads owner_ here.
    if (enabled == enabled_ || stage_ == Stage::Destroyed)
        return;
    enabled_ = enabled;
    if (stage_ == Stage::Created || !owner_->ActiveInHierarchy())
        return;
    if (enabled)
        owner_->GetRuntime().EnableComponent(*this);
    else
        owner_->GetRuntime().DisableComponent(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && stage_ != Stage::Destroyed && stage_ != Stage::Created && owner_ &&
           owner_->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return owner_->StartRoutine(std::move(routine));
}

} // namespace dl
