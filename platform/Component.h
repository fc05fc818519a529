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

#include "platform/Ref.h"

namespace dl {

class SceneObject;
class BoxTrigger;
class Runtime;
class Routine;
class RoutineHandle;
struct KeyEvent;

namespace detail {
// What the component lookups learnt about one concrete component type: for each looked-up type
// (a small id, see SceneObject::As), whether the answer is known and whether it is "yes".
struct TypeRecord {
    static constexpr int kIds = 128;
    std::atomic<std::uint64_t> known[kIds / 64] = {};
    std::atomic<std::uint64_t> yes[kIds / 64] = {};
};
template <class T> TypeRecord& TypeRecordOf() {
    static TypeRecord record;
    return record;
}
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

} // namespace dl
