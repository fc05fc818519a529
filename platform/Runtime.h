#pragma once
// The engine runtime: it owns the scene objects, drives the lifecycle hooks, the clocks, the
// routines, the trigger contacts and the state machines, and holds the input, display, random
// source and named layers. One Runtime is current at a time (the one most recently created that
// is still alive); game code reaches it through Runtime::Current() or the Time / Application
// helpers.
//
// One frame, Step(dt), runs in this order:
//   1. clocks: the real clock advances by dt, the game clock by dt * time scale; the frame
//      counter goes up
//   2. input: the frame's InputFrame becomes the input state; a focus change is delivered
//      (OnApplicationFocus), then the GUI key events (OnGUIKey)
//   3. completions: everything posted to the main-thread queue (Post) runs, in order
//   4. Start for every component enabled since the last frame
//   5. Update for every component that asked for frame updates, in creation order (the batch
//      scheduler is one of them)
//   6. state machines and mixers advance
//   7. routines whose wait is over resume, in the order they were started
//   8. trigger contacts: boxes that began to overlap this frame call OnTriggerEnter on both sides
//   9. routines waiting for the end of the frame resume
//  10. objects and components destroyed during the frame are removed (OnDisable, OnDestroy);
//      references to them read as absent from here on (between the Destroy call and this
//      step they still read as present, with SceneObject::IsDestroyPending true)
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Random.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Template.h"

namespace dl {

class BoxTrigger;

// Something the runtime advances once per frame in step 6 (state machines, mixers).
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void AdvanceFrame(float scaledDt, float unscaledDt) = 0;
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    [[nodiscard]] static Runtime& Current();
    [[nodiscard]] static Runtime* CurrentOrNull();

    // --- objects ---
    // An empty object under `parent` (nullptr: a root).
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Builds the template's tree under `parent`, its root at the world position with the
    // template's own rotation and scale, then delivers Awake/OnEnable to the whole tree.
    SceneObject& Instantiate(const TemplateRef& origin, SceneObject* parent, Vec3 worldPosition);
    SceneObject& Instantiate(const TemplateRef& origin, SceneObject* parent = nullptr);
    // A copy of an existing object under `parent`: rebuilt from its template when it has one
    // (children added by hand are copied too), with the original's transform, layer and
    // active flags; components of hand-built objects are copied when they can Clone.
    SceneObject& Copy(const SceneObject& original, SceneObject* parent);
    // Destroys at the end of the frame (step 10). Idempotent.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    // Destroys at once, with its hooks. Not from inside that object's own hooks.
    void DestroyImmediate(SceneObject& object);
    // Destroys every root that does not survive scene changes (at once).
    void ChangeScene();

    [[nodiscard]] const std::vector<SceneObject*>& Roots() const { return roots_; }
    // The first root, or descendant of a root, with this name (depth first).
    [[nodiscard]] SceneObject* FindObject(std::string_view name) const;
    [[nodiscard]] std::size_t ObjectCount() const { return objects_.size(); }

    // While a Construction is open, components added anywhere wait for their Awake/OnEnable
    // until it closes (scene and template building). Nests.
    class Construction {
    public:
        explicit Construction(Runtime& runtime);
        ~Construction();
        Construction(const Construction&) = delete;
        Construction& operator=(const Construction&) = delete;

    private:
        Runtime& runtime_;
    };

    // --- the frame ---
    // Runs one frame of `dt` real seconds (see the order above). `input` is this frame's input
    // (nullptr: none held).
    void Step(float dt, const InputFrame* input = nullptr);

    // --- time ---
    [[nodiscard]] float DeltaTime() const { return deltaTime_; }
    [[nodiscard]] float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
    [[nodiscard]] float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale);
    [[nodiscard]] double GameTime() const { return gameTime_; }
    [[nodiscard]] double RealTime() const { return realTime_; }
    [[nodiscard]] long FrameCount() const { return frameCount_; }

    // --- routines ---
    RoutineHandle StartRoutine(SceneObject& owner, Routine routine);
    void StopRoutines(const SceneObject& owner);
    [[nodiscard]] std::size_t RoutineCount() const { return routines_.size(); }

    // --- main-thread completion queue (any thread may post) ---
    void Post(std::function<void()> work);

    // --- application ---
    void SetFocus(bool hasFocus); // delivered in the next frame's step 2
    [[nodiscard]] bool HasFocus() const { return hasFocus_; }
    void RequestQuit() { quitRequested_ = true; }
    [[nodiscard]] bool QuitRequested() const { return quitRequested_; }

    // --- named layers (0 "Default"); -1 for an unknown name ---
    [[nodiscard]] int LayerFromName(std::string_view name) const;
    [[nodiscard]] std::string_view LayerName(int layer) const;
    // Adds a named layer (or returns the existing index). At most 32 layers.
    int DefineLayer(std::string_view name);

    [[nodiscard]] InputState& Input() { return input_; }
    [[nodiscard]] DisplayState& Display() { return display_; }
    [[nodiscard]] Random& Rand() { return random_; }

    // --- state that game systems keep per runtime (the scheduler's sets, registries) ---
    // This runtime's T, made on first use and destroyed with the runtime, after its scene (so
    // components may still reach it from OnDestroy). T is default-constructible.
    template <class T> T& Owned();

    // --- engine systems ---
    void RegisterTrigger(BoxTrigger& trigger);
    void UnregisterTrigger(BoxTrigger& trigger);
    void RegisterFrameSystem(FrameSystem& system);
    void UnregisterFrameSystem(FrameSystem& system);

private:
    friend class SceneObject;
    friend class Component;
    friend struct Routine::promise_type;
    struct RoutineSlot;
    struct TriggerPairs;

    void Adopt(SceneObject& object, SceneObject* parent);
    void OnComponentAttached(Component& component);
    void ActivateComponent(Component& component);
    void DestroyComponentHooks(Component& component);
    void InitTriggers();
    void DeliverActivation(SceneObject& object);
    void DeliverDeactivation(SceneObject& object);
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);
    void FlushConstruction();
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void ForgetComponent(Component& component);
    void RunStarts();
    void RunUpdates();
    void RunRoutines(bool endOfFrame);
    void RecycleFinishedRoutines();
    bool Resume(RoutineSlot& slot);
    void RunTriggers();
    void RunDestroys();
    void RunCompletions();
    void DeliverFocusAndKeys();
    void CopyInto(const SceneObject& from, SceneObject& to);
    SceneObject& Build(const TemplateRef& origin, SceneObject* parent, bool presetRotation);
    void Record(SceneObject& root, std::size_t firstObject, std::size_t firstPending);
    SceneObject* Revive(const Template& origin, SceneObject* parent);
    void BuildSpares(const TemplateRef& origin);
    bool Park(SceneObject& root, const std::vector<SceneObject*>& subtree);
    void ForgetTree(detail::TreeRecord& tree);
    void Shape(const detail::TreeRecord& tree, std::vector<const void*>& out) const;

    struct OwnedSlot {
        const void* key;
        std::shared_ptr<void> object;
    };
    // First of the members, so it is destroyed last: the scene's OnDestroy hooks run in
    // ~Runtime and may still reach it.
    std::vector<OwnedSlot> owned_;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    // Reusable template instances, alive or parked, and the parked ones (the latest last).
    std::vector<std::unique_ptr<detail::TreeRecord>> trees_;
    std::vector<detail::TreeRecord*> parkedTrees_;
    std::vector<const void*> shapeScratch_;
    std::vector<const Template*> sparedTemplates_;
    std::vector<SceneObject*> roots_;

    int constructionDepth_ = 0;
    std::vector<Ref<Component>> pendingActivation_;
    std::vector<Ref<Component>> activationScratch_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> startScratch_;
    std::vector<Component*> updates_;
    bool updatesHaveHoles_ = false;
    std::vector<Ref<SceneObject>> pendingDestroy_;
    std::vector<Ref<SceneObject>> objectScratch_;
    std::vector<SceneObject*> subtreeScratch_; // DestroyNow's subtree list, reused
    std::vector<Ref<Component>> pendingComponentDestroy_;
    std::vector<Ref<Component>> destroyScratch_;
    bool inEndOfFramePass_ = false;
    bool systemsHaveHoles_ = false;

    std::vector<std::unique_ptr<RoutineSlot>> routines_;
    std::vector<std::unique_ptr<RoutineSlot>> spareSlots_;
    std::vector<BoxTrigger*> triggers_;
    std::unique_ptr<TriggerPairs> pairs_;
    std::vector<FrameSystem*> systems_;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::atomic<bool> anyPosted_{false}; // set with the lock held, so a frame with none skips it
    std::vector<std::function<void()>> running_;

    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float timeScale_ = 1;
    double gameTime_ = 0;
    double realTime_ = 0;
    long frameCount_ = 0;

    bool hasFocus_ = true;
    bool focusPending_ = false;
    bool quitRequested_ = false;

    std::uint64_t transformStamps_ = 0; // the last stamp a scene object's transform cache took
    // Moves whenever an active flag or a parent changes: answers of ActiveInHierarchy taken
    // at the same value still hold.
    std::uint64_t activity_ = 1;

    std::vector<std::string> layers_;
    InputState input_;
    DisplayState display_;
    Random random_;
    Runtime* previous_ = nullptr;
    const std::uint64_t serial_ = NextSerial(); // this runtime's, unique in the process
    static std::uint64_t NextSerial();
};

template <class T> T& Runtime::Owned() {
    static const char key = 0; // one address per type
    // The last answer for this type, with the serial of the runtime that gave it (a serial is
    // never reused, unlike a runtime's address): the lookups of one frame are one compare.
    struct Last {
        std::uint64_t serial = 0;
        T* object = nullptr;
    };
    thread_local Last last;
    if (last.serial == serial_)
        return *last.object;
    for (const OwnedSlot& slot : owned_)
        if (slot.key == &key) {
            last = {serial_, static_cast<T*>(slot.object.get())};
            return *last.object;
        }
    auto object = std::make_shared<T>();
    T& result = *object;
    owned_.push_back({&key, std::move(object)});
    last = {serial_, &result};
    return result;
}

} // namespace dl
