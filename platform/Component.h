#pragma once
// A behaviour attached to a SceneObject. The engine calls the hooks below; game components
// override the ones they need. The public API is non-virtual; the hooks are protected.
//
// Hook order for one component:
//   Awake          once, when its object is first active in the hierarchy (after the whole
//                  template or scene block it belongs to has been built, so siblings exist)
//   OnEnable       each time it becomes enabled and active in the hierarchy (right after Awake)
//   Start          once, at the start of the next frame, before its first Update
//   Update         every frame while enabled and active, if it asked for frame updates
//   OnDisable      each time it stops being enabled and active (also before destroy)
//   OnDestroy      once, when it or its object is destroyed
// and, when they happen: OnTriggerEnter (a box trigger of its object started to overlap
// another), OnApplicationFocus, OnGUIKey (a key event from the window).
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/Ref.h"

namespace dl {

class SceneObject;
class BoxTrigger;
class Runtime;
class Routine;
class RoutineHandle;
struct KeyEvent;

class Component;

namespace detail {
// What the component lookups learnt about one concrete component type: for each looked-up type
// (a small id, see SceneObject::As), whether the answer is known and whether it is "yes".
// It also knows how to copy one, when the type can be copied: reusable template instances keep
// a copy of each component as their recipe left it and assign it back when they come back.
struct TypeRecord {
    static constexpr int kIds = 128;
    std::atomic<std::uint64_t> known[kIds / 64] = {};
    std::atomic<std::uint64_t> yes[kIds / 64] = {};
    Component* (*copy)(const Component&) = nullptr; // a new, unattached copy
    void (*assign)(Component& to, const Component& from) = nullptr;
};
template <class T> TypeRecord& TypeRecordOf();
} // namespace detail

class Component : public Object {
public:
    ~Component() override = default;

    [[nodiscard]] SceneObject& Owner() const { return *owner_; }
    [[nodiscard]] bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    [[nodiscard]] bool IsActiveAndEnabled() const;

    // Starts a routine owned by this component's object: it stops when the object is destroyed.
    RoutineHandle StartRoutine(Routine routine);

    // A copy of this component for Runtime::Copy of a hand-built object; nullptr when the
    // component cannot be copied (objects built from a template are rebuilt instead).
    [[nodiscard]] virtual std::unique_ptr<Component> Clone() const { return nullptr; }

    enum class Stage : unsigned char { Created, Awoken, Started, Destroyed };
    [[nodiscard]] Stage LifecycleStage() const { return stage_; }

protected:
    Component() = default;
    // A copy (or an assignment) carries the enabled flag and the wish for frame updates; the
    // copy is unattached and not yet awake.
    Component(const Component& other)
        : Object(other), enabled_(other.enabled_), wantsUpdate_(other.wantsUpdate_) {}
    Component& operator=(const Component& other) {
        enabled_ = other.enabled_;
        wantsUpdate_ = other.wantsUpdate_;
        return *this;
    }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(BoxTrigger& /*other*/) {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnGUIKey(const KeyEvent& /*event*/) {}

    // Call from the constructor to receive Update every frame. Most game components run
    // through the batch scheduler instead and never ask.
    void WantFrameUpdates() { wantsUpdate_ = true; }

private:
    friend class Runtime;
    friend class SceneObject;

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool wantsUpdate_ = false;
    bool enableDelivered_ = false; // OnEnable ran and OnDisable has not yet
    bool startQueued_ = false;
    Stage stage_ = Stage::Created;
    int updateSlot_ = -1;
    detail::TypeRecord* typeRecord_ = nullptr; // set when added as its exact type
};

namespace detail {
template <class T> TypeRecord& TypeRecordOf() {
    static TypeRecord record;
    return record;
}
} // namespace detail

// Lets reusable templates (Template::Reusable) keep components of these types: each must copy
// and assign its fields memberwise as a fresh copy would have them.
template <class... T> void AllowComponentReuse() {
    (
        [] {
            static_assert(std::is_base_of_v<Component, T> && std::is_copy_constructible_v<T> &&
                          std::is_copy_assignable_v<T>);
            detail::TypeRecord& record = detail::TypeRecordOf<T>();
            record.copy = [](const Component& from) -> Component* {
                return new T(static_cast<const T&>(from));
            };
            record.assign = [](Component& to, const Component& from) {
                static_cast<T&>(to) = static_cast<const T&>(from);
            };
        }(),
        ...);
}

} // namespace dl
