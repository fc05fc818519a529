#pragma once
// A named object in the scene: an active flag, a transform (position, rotation angles, scale
// relative to its parent), ordered children, a layer and its components. The Runtime owns it;
// hold a Ref<SceneObject> to keep a reference that reads as absent after destruction.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace dl {

class Template;

namespace detail {
struct TreeRecord;
// Whether a component whose most-derived type is `actual` is a `wanted`: remembered per pair of
// types in a small per-thread table; `cast` answers a pair seen for the first time.
bool IsAAnswer(const std::type_info& actual, const std::type_info& wanted, bool (*cast)(void*),
               void* ctx);
// A small id for each type the lookups ask about (0 until the program's start-up has set it,
// and for the types beyond the records' room: those take the table above).
int NextLookupId();
template <class T> inline const int kLookupId = NextLookupId();
template <class Cast>
bool IsA(const std::type_info& actual, const std::type_info& wanted, const Cast& cast) {
    return IsAAnswer(
        actual, wanted, [](void* f) { return (*static_cast<const Cast*>(f))(); },
        const_cast<void*>(static_cast<const void*>(&cast)));
}
} // namespace detail

class SceneObject : public Object {
public:
    ~SceneObject() override;

    [[nodiscard]] const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    [[nodiscard]] Runtime& GetRuntime() const { return *runtime_; }

    // --- hierarchy ---
    [[nodiscard]] SceneObject* Parent() const { return parent_; }
    [[nodiscard]] const std::vector<SceneObject*>& Children() const { return children_; }
    [[nodiscard]] std::size_t ChildCount() const { return children_.size(); }
    [[nodiscard]] SceneObject* Child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // Moves this object under `parent` (nullptr: the scene root), appended as the last child.
    // With keepWorld the world position, rotation and scale stay where they are.
    void SetParent(SceneObject* parent, bool keepWorld = true);
    [[nodiscard]] int SiblingIndex() const;
    void SetSiblingIndex(int index);
    // A descendant by a slash-separated path of names ("Panel/Title"), or nullptr.
    [[nodiscard]] SceneObject* Find(std::string_view path) const;
    [[nodiscard]] bool IsDescendantOf(const SceneObject& ancestor) const;

    // --- activity ---
    [[nodiscard]] bool ActiveSelf() const { return activeSelf_; }
    [[nodiscard]] bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // --- transform (angles in degrees; rotation order z, x, y) ---
    // The three fields are the truth and may be written directly. What is derived from them
    // (the local rotation, the world rotation, position and scale) is cached and rebuilt when a
    // read finds a field up the parent chain changed since the last one.
    Vec3 localPosition{};
    Vec3 localEulerAngles{};
    Vec3 localScale = Vec3::One();

    [[nodiscard]] Vec3 Position() const;
    void SetPosition(Vec3 world);
    [[nodiscard]] Quat Rotation() const;
    [[nodiscard]] Quat LocalRotation() const;
    [[nodiscard]] Vec3 EulerAngles() const { return Rotation().ToEuler(); }
    void SetEulerAngles(Vec3 world);
    // The product of the scales up the chain (ignores skew from rotated parents).
    [[nodiscard]] Vec3 LossyScale() const;
    [[nodiscard]] Vec3 TransformPoint(Vec3 local) const;
    [[nodiscard]] Vec3 InverseTransformPoint(Vec3 world) const;
    // No rotation (every angle 0 or -0) and unit scale on this object itself: its children's
    // points are its own shifted by its position. Read from the fields' bits, without a
    // float compare.
    [[nodiscard]] bool UnturnedAndUnscaled() const {
        std::uint64_t exy, sxy;
        std::uint32_t ez, sz;
        std::memcpy(&exy, &localEulerAngles.x, sizeof exy); // x and y
        std::memcpy(&ez, &localEulerAngles.z, sizeof ez);
        std::memcpy(&sxy, &localScale.x, sizeof sxy);
        std::memcpy(&sz, &localScale.z, sizeof sz);
        constexpr std::uint32_t kOne = 0x3f800000u; // the only bits of 1.0f
        constexpr std::uint64_t kOnes = std::uint64_t{kOne} << 32 | kOne;
        return ((exy & 0x7fffffff7fffffffu) | (ez & 0x7fffffffu) | (sxy ^ kOnes) | (sz ^ kOne)) ==
               0;
    }

    // --- layer: an index into the Runtime's named layers (0 is "Default") ---
    int layer = 0;

    // --- components ---
    // Adds a component. Outside a construction block its Awake and OnEnable run at once.
    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        static_cast<Component&>(ref).typeRecord_ = &detail::TypeRecordOf<T>();
        Attach(std::move(owned));
        return ref;
    }
    template <class T> [[nodiscard]] T* GetComponent() const {
        for (const auto& c : components_)
            if (c->IsAlive())
                if (T* t = As<T>(*c))
                    return t;
        return nullptr;
    }
    // Calls fn(T&) for each live component of this object that is a T, in order.
    template <class T, class Fn> void ForEachComponent(Fn&& fn) const {
        for (const auto& c : components_)
            if (c->IsAlive())
                if (T* t = As<T>(*c))
                    fn(*t);
    }
    // The component as a T, or nullptr. The answer for a pair of types is worked out once (with
    // dynamic_cast) and remembered, so repeated lookups cost a table probe, not a cast.
    template <class T> [[nodiscard]] static T* As(Component& c) {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
            return &c;
        } else {
            const auto cast = [&] { return dynamic_cast<T*>(&c) != nullptr; };
            bool isA;
            const int id = detail::kLookupId<std::remove_cv_t<T>>;
            if (c.typeRecord_ && id > 0 && id < detail::TypeRecord::kIds) {
                const auto word = static_cast<std::size_t>(id / 64);
                const std::uint64_t bit = std::uint64_t{1} << (id % 64);
                if (c.typeRecord_->known[word].load(std::memory_order_relaxed) & bit) {
                    isA = (c.typeRecord_->yes[word].load(std::memory_order_relaxed) & bit) != 0;
                } else {
                    isA = cast();
                    if (isA)
                        c.typeRecord_->yes[word].fetch_or(bit, std::memory_order_relaxed);
                    c.typeRecord_->known[word].fetch_or(bit, std::memory_order_relaxed);
                }
            } else {
                isA = detail::IsA(typeid(c), typeid(T), cast);
            }
            if (!isA)
                return nullptr;
            if constexpr (std::is_base_of_v<Component, T>)
                return static_cast<T*>(&c);
            else
                return dynamic_cast<T*>(&c);
        }
    }

    // This object first, then its parents.
    template <class T> [[nodiscard]] T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->GetComponent<T>())
                return t;
        return nullptr;
    }
    // This object first, then its descendants depth first; inactive ones only if asked.
    template <class T> [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy())
            return nullptr;
        if (T* t = GetComponent<T>())
            return t;
        for (SceneObject* c : children_)
            if (T* t = c->GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy())
            return;
        ForEachComponent<T>([&](T& t) { out.push_back(&t); });
        for (SceneObject* c : children_)
            c->GetComponentsInChildren<T>(out, includeInactive);
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& Components() const {
        return components_;
    }

    // Starts a routine owned by this object: it stops when the object is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    // Stops every routine this object owns.
    void StopAllRoutines();

    // Marks a root object to survive Runtime::ChangeScene.
    void SurviveSceneChange();
    [[nodiscard]] bool SurvivesSceneChange() const { return survivesSceneChange_; }

    // The template this object was created from (nullptr if built by hand).
    [[nodiscard]] const std::shared_ptr<const Template>& Origin() const { return origin_; }

    // True once Runtime::Destroy was called for it (it goes at the end of the frame).
    [[nodiscard]] bool IsDestroyPending() const { return destroyPending_; }

private:
    friend class Runtime;
    friend class BoxTrigger; // reads its world box with one freshness check
    SceneObject(Runtime& runtime, std::string name) : runtime_(&runtime), name_(std::move(name)) {}
    void Attach(std::unique_ptr<Component> component);

    Runtime* runtime_;
    std::string name_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<const Template> origin_;
    bool activeSelf_ = true;
    mutable bool activeInHierarchy_ = false; // as of activityStamp_
    mutable std::uint64_t activityStamp_ = 0;
    bool survivesSceneChange_ = false;
    bool destroyPending_ = false;
    std::size_t poolIndex_ = 0;
    detail::TreeRecord* tree_ = nullptr; // the reusable instance it belongs to
    std::size_t treeIndex_ = 0;          // its place in that instance's build order

    // The transform cache. Fresh() compares the fields of this object and its parents with what
    // the cache was built from and returns a stamp that changes whenever anything that feeds
    // this object's world transform did; cache_.shape changes only when a rotation or a scale
    // up the chain did (a move keeps the world rotation and scale). The *Fresh methods assume
    // Fresh() was just called.
    std::uint64_t Fresh() const;
    [[nodiscard]] Quat RotationFresh() const;
    [[nodiscard]] Vec3 TransformPointFresh(Vec3 local) const;
    [[nodiscard]] Vec3 InverseTransformPointFresh(Vec3 world) const;
    [[nodiscard]] Vec3 LossyScaleFresh() const;
    struct TransformCache {
        Vec3 position{}, euler{}, scale{}; // the fields the cache was built from
        const SceneObject* parent = nullptr;
        std::uint64_t parentStamp = 0, parentShape = 0;
        std::uint64_t stamp = 0; // 0: never built
        std::uint64_t shape = 0;
        Quat localRotation{};
        bool identity = true; // no rotation and unit scale: points pass through unchanged
        // World values, each built on first read after a change.
        std::uint8_t built = 0;
        Quat worldRotation{};
        Vec3 worldPosition{}, worldScale{};
    };
    mutable TransformCache cache_;
};

} // namespace dl
