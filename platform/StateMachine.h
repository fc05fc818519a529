#pragma once
// A state machine of named states on one or more layers, driven by named triggers and
// booleans (the menu screens and the ship slot's animations). The graph is scene data; the
// component holds the parameters and the current state of each layer and advances once per
// frame (frame step 6).
//
// A transition leaves its `from` state (or any state, when `from` is empty) when its trigger is
// set (if it names one), every boolean condition holds and the exit time has passed (if set).
// Taking a transition consumes its trigger; a trigger no transition takes stays set. A
// transition with a duration keeps the layer "in transition" for that long; the current state
// changes when it completes. No new transition starts on a layer while one runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Runtime.h"

namespace dl {

struct StateMachineGraph {
    struct Condition {
        std::string parameter; // a boolean
        bool value = true;
    };
    struct Transition {
        std::string from; // empty: from any state
        std::string to;
        std::string trigger; // empty: no trigger needed
        std::vector<Condition> conditions;
        float duration = 0;
        float exitTime = -1;              // seconds in the state before it may leave; < 0: none
        bool canTransitionToSelf = false; // for any-state transitions
    };
    struct Layer {
        std::string name;
        std::string defaultState;
        std::vector<std::string> states;
        std::vector<Transition> transitions;
    };
    std::vector<Layer> layers;
    std::vector<std::string> triggers;
    std::vector<std::pair<std::string, bool>> bools; // name and initial value
};

class StateMachine : public Component, public FrameSystem {
public:
    explicit StateMachine(std::shared_ptr<const StateMachineGraph> graph);

    // Unknown parameter names are logged and ignored.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    [[nodiscard]] bool IsTriggerSet(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    [[nodiscard]] bool GetBool(std::string_view name) const;
    [[nodiscard]] bool HasParameter(std::string_view name) const;

    // Jumps to a state on a layer, from its start, cancelling any transition. Unknown states
    // are logged and ignored.
    void Play(std::string_view state, int layer = 0);
    [[nodiscard]] const std::string& CurrentStateName(int layer = 0) const;
    [[nodiscard]] bool IsInState(std::string_view state, int layer = 0) const;
    [[nodiscard]] bool IsInTransition(int layer = 0) const;
    // The state a running transition goes to (empty when none runs).
    [[nodiscard]] const std::string& NextStateName(int layer = 0) const;
    // Seconds spent in the current state.
    [[nodiscard]] float StateTime(int layer = 0) const;
    [[nodiscard]] int LayerCount() const { return static_cast<int>(layers_.size()); }

    // Advance on real time instead of game time (menus that run while the game is frozen).
    bool useUnscaledTime = false;

    // Called whenever a layer enters a state (after a transition completes or on Play).
    using StateEntered = std::function<void(int layer, const std::string& state)>;
    void OnStateEntered(StateEntered callback) { entered_.push_back(std::move(callback)); }

    void Advance(float dt);
    void AdvanceFrame(float scaledDt, float unscaledDt) override {
        Advance(useUnscaledTime ? unscaledDt : scaledDt);
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // The graph with every name resolved to an index once, so a frame compares numbers. Each
    // layer's names are the states it lists, its default state and the ends of its transitions.
    struct Step {
        const StateMachineGraph::Transition* transition;
        int to;      // a name of the layer
        int trigger; // -1: none needed
        bool never;  // names a trigger or boolean the graph does not have
        std::size_t firstCondition, conditionCount;
    };
    struct Steps {
        std::vector<Step> all;       // in graph order
        std::vector<Step> untrigger; // those that need no trigger, in graph order
    };
    struct CompiledLayer {
        std::vector<std::string> names;
        Steps anyState;
        std::vector<Steps> fromName; // by the name they leave
    };
    struct LayerState {
        int current = 0;
        int next = -1; // while in transition
        float stateTime = 0;
        float transitionTime = 0;
        float transitionDuration = 0;
        bool inTransition = false;
        // Nothing could leave the current state as of parameters version `quietVersion`, and
        // nothing will until the state's time reaches `quietUntil` (the nearest exit time
        // still ahead): the frames in between need not look again.
        std::uint64_t quietVersion = ~std::uint64_t{0};
        float quietUntil = 0;
    };
    void Compile();
    int FindTrigger(std::string_view name) const;
    int FindBool(std::string_view name) const;
    bool Valid(int layer) const { return layer >= 0 && layer < static_cast<int>(layers_.size()); }
    void Enter(int layer, int name);
    // The step that leaves the layer's current state now (consuming its trigger), or nullptr.
    const Step* Take(const CompiledLayer& compiled, const LayerState& ls);
    bool Allows(const Step& step, const LayerState& ls) const;
    // The nearest exit time ahead of the layer's state time among the steps Take looks at.
    float NextExitTime(const CompiledLayer& compiled, const LayerState& ls) const;

    std::shared_ptr<const StateMachineGraph> graph_;
    std::vector<CompiledLayer> compiled_;
    std::vector<std::pair<int, bool>> conditions_; // boolean index and wanted value, by step
    std::vector<LayerState> layers_;
    std::vector<bool> triggerSet_;
    std::size_t triggersSet_ = 0; // how many of triggerSet_ are set
    std::vector<bool> boolValue_;
    std::uint64_t version_ = 0; // changes with every trigger, boolean and state change
    std::vector<StateEntered> entered_;
};

} // namespace dl
