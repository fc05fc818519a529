/*
 * Runs a layered state machine from a shared, read-only graph. The constructor turns the graph's
 * names into indices once, so stepping compares numbers instead of strings. The setters change
 * triggers and bools and raise version_; Advance moves each layer's clocks, asks Take for a step
 * that Allows accepts, and either enters the target at once or blends toward it. After
 * construction a layer's state changes only in Enter. Layers share the parameters, so a trigger
 * used by one layer is gone for those after it.
 */
#include "platform/StateMachine.h"

#include <algorithm>
#include <limits>

#include "platform/Log.h"

namespace dl {

namespace {
const std::string kNone;
}

// A null graph becomes an empty one, so later code needn't test graph_. Flags and bool values keep
// the graph's order, which lets one index serve both the graph and the live values.
StateMachine::StateMachine(std::shared_ptr<const StateMachineGraph> graph)
    : graph_(std::move(graph)) {
    if (!graph_)
        graph_ = std::make_shared<const StateMachineGraph>();
    triggerSet_.assign(graph_->triggers.size(), false);
    for (const auto& b : graph_->bools)
        boolValue_.push_back(b.second);
    Compile();
}

void StateMachine::Compile() {
    for (const auto& layer : graph_->layers) {
        CompiledLayer& c = compiled_.emplace_back();
        const auto intern = [&c](const std::string& name) {
            for (std::size_t i = 0; i < c.names.size(); ++i)
                if (c.names[i] == name)
                    return static_cast<int>(i);
            c.names.push_back(name);
            return static_cast<int>(c.names.size() - 1);
        };
        LayerState& ls = layers_.emplace_back();
        ls.current = intern(layer.defaultState);
        for (const auto& state : layer.states)
            intern(state);
        for (const auto& t : layer.transitions) {
            // The conditions of all layers sit in one flat array, and the step keeps its start and
            // count, taken before the loop below appends. With 3 stored already and 2 to come, it
            // holds 3 and 2, and Allows later reads entries 3 and 4.
            Step step{&t, intern(t.to), -1, false, conditions_.size(), t.conditions.size()};
            if (!t.trigger.empty()) {
                step.trigger = FindTrigger(t.trigger);
                // An unknown trigger also yields -1, the mark for a step that needs none. Without
                // never, such a transition would fire as if it had no trigger.
                step.never = step.trigger < 0;
            }
            for (const auto& condition : t.conditions) {
                const int b = FindBool(condition.parameter);
                step.never = step.never || b < 0;
                conditions_.emplace_back(b, condition.value);
            }
            Steps* steps = &c.anyState;
            if (!t.from.empty()) {
                const auto from = static_cast<std::size_t>(intern(t.from));
                if (c.fromName.size() <= from)
                    c.fromName.resize(from + 1);
                steps = &c.fromName[from];
            }
            steps->all.push_back(step);
            if (step.trigger < 0 && !step.never)
                steps->untrigger.push_back(step);
        }
        // Names interned after the last resize have no entry yet. Padding gives each an empty one,
        // since Take indexes fromName by the current state without a bounds check.
        c.fromName.resize(c.names.size());
    }
}

void StateMachine::OnEnable() {
    Owner().GetRuntime().RegisterFrameSystem(*this);
}
void StateMachine::OnDisable() {
    Owner().GetRuntime().UnregisterFrameSystem(*this);
}

int StateMachine::FindTrigger(std::string_view name) const {
    const auto& t = graph_->triggers;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == name)
            return static_cast<int>(i);
    return -1;
}

int StateMachine::FindBool(std::string_view name) const {
    const auto& b = graph_->bools;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i].first == name)
            return static_cast<int>(i);
    return -1;
}

void StateMachine::SetTrigger(std::string_view name) {
    const int i = FindTrigger(name);
    if (i < 0) {
        Log("State machine: parameter '" + std::string(name) + "' does not exist");
        return;
    }
    // Counts only a real change, so triggersSet_ stays equal to the number of true flags; setting
    // a trigger twice still gives one use.
    if (!triggerSet_[static_cast<std::size_t>(i)]) {
        triggerSet_[static_cast<std::size_t>(i)] = true;
        ++triggersSet_;
        ++version_;
    }
}

void StateMachine::ResetTrigger(std::string_view name) {
    if (const int i = FindTrigger(name); i >= 0 && triggerSet_[static_cast<std::size_t>(i)]) {
        triggerSet_[static_cast<std::size_t>(i)] = false;
        --triggersSet_;
        ++version_;
    }
}

bool StateMachine::IsTriggerSet(std::string_view name) const {
    const int i = FindTrigger(name);
    return i >= 0 && triggerSet_[static_cast<std::size_t>(i)];
}

void StateMachine::SetBool(std::string_view name, bool value) {
    const int i = FindBool(name);
    if (i < 0) {
        Log("State machine: parameter '" + std::string(name) + "' does not exist");
        return;
    }
    if (boolValue_[static_cast<std::size_t>(i)] != value) {
        boolValue_[static_cast<std::size_t>(i)] = value;
        ++version_;
    }
}

bool StateMachine::GetBool(std::string_view name) const {
    const int i = FindBool(name);
    return i >= 0 && boolValue_[static_cast<std::size_t>(i)];
}

bool StateMachine::HasParameter(std::string_view name) const {
    return FindTrigger(name) >= 0 || FindBool(name) >= 0;
}

void StateMachine::Play(std::string_view state, int layer) {
    if (!Valid(layer))
        return;
    const auto& states = graph_->layers[static_cast<std::size_t>(layer)].states;
    // Checks the graph's own list, not the interned names, so a name that only a transition
    // mentions is refused. The find below then can't miss, as Compile interned each listed state.
    if (std::find(states.begin(), states.end(), state) == states.end()) {
        Log("State machine: state '" + std::string(state) + "' does not exist");
        return;
    }
    const auto& names = compiled_[static_cast<std::size_t>(layer)].names;
    const auto name = std::find(names.begin(), names.end(), state) - names.begin();
    auto& ls = layers_[static_cast<std::size_t>(layer)];
    ls.inTransition = false;
    ls.next = -1;
    Enter(layer, static_cast<int>(name));
}

const std::string& StateMachine::CurrentStateName(int layer) const {
    if (!Valid(layer))
        return kNone;
    const auto l = static_cast<std::size_t>(layer);
    return compiled_[l].names[static_cast<std::size_t>(layers_[l].current)];
}

bool StateMachine::IsInState(std::string_view state, int layer) const {
    return CurrentStateName(layer) == state;
}

bool StateMachine::IsInTransition(int layer) const {
    return Valid(layer) && layers_[static_cast<std::size_t>(layer)].inTransition;
}

const std::string& StateMachine::NextStateName(int layer) const {
    if (!Valid(layer))
        return kNone;
    const auto l = static_cast<std::size_t>(layer);
    const int next = layers_[l].next;
    return next < 0 ? kNone : compiled_[l].names[static_cast<std::size_t>(next)];
}

float StateMachine::StateTime(int layer) const {
    return Valid(layer) ? layers_[static_cast<std::size_t>(layer)].stateTime : 0.0f;
}

// Updates the layer before calling the listeners, so one that asks for the current state gets the
// new one. Entering the same state again restarts its time and notifies as well.
void StateMachine::Enter(int layer, int name) {
    const auto l = static_cast<std::size_t>(layer);
    auto& ls = layers_[l];
    ls.current = name;
    ls.stateTime = 0;
    ++version_;
    const std::string& state = compiled_[l].names[static_cast<std::size_t>(name)];
    for (std::size_t i = 0; i < entered_.size(); ++i)
        entered_[i](layer, state);
}

bool StateMachine::Allows(const Step& step, const LayerState& ls) const {
    // Must come first: a step with an unknown bool holds -1 as its index, which the loop below
    // would use.
    if (step.never)
        return false;
    const auto& t = *step.transition;
    if (t.exitTime >= 0 && ls.stateTime < t.exitTime)
        return false;
    if (step.trigger >= 0 && !triggerSet_[static_cast<std::size_t>(step.trigger)])
        return false;
    for (std::size_t i = 0; i < step.conditionCount; ++i) {
        const auto& [b, value] = conditions_[step.firstCondition + i];
        if (boolValue_[static_cast<std::size_t>(b)] != value)
            return false;
    }
    return true;
}

const StateMachine::Step* StateMachine::Take(const CompiledLayer& compiled, const LayerState& ls) {
    // Any-state transitions first, then the current state's own, in graph order. With no
    // trigger set only the steps that need none can be taken.
    const bool triggers = triggersSet_ > 0;
    const Steps& from = compiled.fromName[static_cast<std::size_t>(ls.current)];
    const Step* taken = nullptr;
    for (const Step& step : triggers ? compiled.anyState.all : compiled.anyState.untrigger) {
        if (step.to == ls.current && !step.transition->canTransitionToSelf)
            continue;
        if (Allows(step, ls)) {
            taken = &step;
            break;
        }
    }
    if (!taken)
        for (const Step& step : triggers ? from.all : from.untrigger)
            if (Allows(step, ls)) {
                taken = &step;
                break;
            }
    // The trigger is used up when the step is taken, not when its blend ends. If layers 0 and 1
    // could both take it in one frame, layer 0 wins because Advance visits it first.
    if (taken && taken->trigger >= 0) {
        triggerSet_[static_cast<std::size_t>(taken->trigger)] = false;
        --triggersSet_;
        ++version_;
    }
    return taken;
}

// Exit times already reached are skipped, since more time can't unblock those steps. At state time
// 1.0 with exits at 0.5, 2.0 and 3.0 the result is 2.0; with none ahead it is infinity, and only a
// version change wakes the layer.
float StateMachine::NextExitTime(const CompiledLayer& compiled, const LayerState& ls) const {
    const bool triggers = triggersSet_ > 0;
    const Steps& from = compiled.fromName[static_cast<std::size_t>(ls.current)];
    float next = std::numeric_limits<float>::infinity();
    for (const Steps* steps : {&compiled.anyState, &from})
        for (const Step& step : triggers ? steps->all : steps->untrigger) {
            const float exit = step.transition->exitTime;
            if (exit >= 0 && ls.stateTime < exit)
                next = std::min(next, exit);
        }
    return next;
}

void StateMachine::Advance(float dt) {
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        auto& ls = layers_[l];
        const int layer = static_cast<int>(l);
        if (ls.inTransition) {
            // While blending, the layer looks for no other step, so a trigger set now stays set
            // for it unless another layer takes it. stateTime goes on counting for the state being
            // left.
            ls.transitionTime += dt;
            ls.stateTime += dt;
            if (ls.transitionTime >= ls.transitionDuration) {
                // Cleared before Enter so listeners see a layer at rest. Leftover time is dropped:
                // a duration of 0.25 with frames of 0.1 ends at about 0.3, yet the new state
                // starts at 0.
                ls.inTransition = false;
                const int next = ls.next;
                ls.next = -1;
                Enter(layer, next);
            }
            continue;
        }
        ls.stateTime += dt;
        // Time only moves on (a step that waits for its exit time is the one thing a frame can
        // change): a layer that found no way out looks again once a parameter or its state
        // changed, or the nearest exit time is reached.
        if (ls.quietVersion == version_ && ls.stateTime < ls.quietUntil)
            continue;
        const Step* taken = Take(compiled_[l], ls);
        if (!taken) {
            ls.quietVersion = version_;
            ls.quietUntil = NextExitTime(compiled_[l], ls);
            continue;
        }
        // Each layer takes at most one step per call, so a chain of zero-duration transitions
        // moves one state per frame.
        if (taken->transition->duration <= 0) {
            Enter(layer, taken->to);
        } else {
            ls.inTransition = true;
            ls.next = taken->to;
            ls.transitionTime = 0;
            ls.transitionDuration = taken->transition->duration;
        }
    }
}

} // namespace dl
