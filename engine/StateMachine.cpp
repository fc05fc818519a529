#include "platform/StateMachine.h"

#include <algorithm>

#include "platform/Log.h"

namespace dl {

namespace {
const std::string kNone;
}

StateMachine::StateMachine(std::shared_ptr<const StateMachineGraph> graph)
    : graph_(std::move(graph)) {
    if (!graph_)
        graph_ = std::make_shared<const StateMachineGraph>();
    for (const auto& layer : graph_->layers)
        layers_.push_back({layer.defaultState, {}, 0, 0, 0, false});
    triggerSet_.assign(graph_->triggers.size(), false);
    for (const auto& b : graph_->bools)
        boolValue_.push_back(b.second);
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
    triggerSet_[static_cast<std::size_t>(i)] = true;
}

void StateMachine::ResetTrigger(std::string_view name) {
    if (const int i = FindTrigger(name); i >= 0)
        triggerSet_[static_cast<std::size_t>(i)] = false;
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
    boolValue_[static_cast<std::size_t>(i)] = value;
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
    const auto found = std::find(states.begin(), states.end(), state);
    if (found == states.end()) {
        Log("State machine: state '" + std::string(state) + "' does not exist");
        return;
    }
    auto& ls = layers_[static_cast<std::size_t>(layer)];
    ls.inTransition = false;
    ls.next.clear();
    Enter(layer, *found);
}

const std::string& StateMachine::CurrentStateName(int layer) const {
    return Valid(layer) ? layers_[static_cast<std::size_t>(layer)].current : kNone;
}

bool StateMachine::IsInState(std::string_view state, int layer) const {
    return CurrentStateName(layer) == state;
}

bool StateMachine::IsInTransition(int layer) const {
    return Valid(layer) && layers_[static_cast<std::size_t>(layer)].inTransition;
}

const std::string& StateMachine::NextStateName(int layer) const {
    return Valid(layer) ? layers_[static_cast<std::size_t>(layer)].next : kNone;
}

float StateMachine::StateTime(int layer) const {
    return Valid(layer) ? layers_[static_cast<std::size_t>(layer)].stateTime : 0.0f;
}

void StateMachine::Enter(int layer, const std::string& state) {
    auto& ls = layers_[static_cast<std::size_t>(layer)];
    ls.current = state;
    ls.stateTime = 0;
    for (std::size_t i = 0; i < entered_.size(); ++i)
        entered_[i](layer, ls.current);
}

void StateMachine::Advance(float dt) {
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        auto& ls = layers_[l];
        const int layer = static_cast<int>(l);
        if (ls.inTransition) {
            ls.transitionTime += dt;
            ls.stateTime += dt;
            if (ls.transitionTime >= ls.transitionDuration) {
                ls.inTransition = false;
                // The two names trade buffers, so a transition does not allocate.
                ls.current.swap(ls.next);
                ls.next.clear();
                Enter(layer, ls.current);
            }
            continue;
        }
        ls.stateTime += dt;
        // Any-state transitions first, then the current state's own, in graph order.
        const StateMachineGraph::Transition* taken = nullptr;
        for (int pass = 0; pass < 2 && !taken; ++pass) {
            for (const auto& t : graph_->layers[l].transitions) {
                const bool anyState = t.from.empty();
                if ((pass == 0) != anyState)
                    continue;
                if (!anyState && t.from != ls.current)
                    continue;
                if (anyState && t.to == ls.current && !t.canTransitionToSelf)
                    continue;
                if (t.exitTime >= 0 && ls.stateTime < t.exitTime)
                    continue;
                int trig = -1;
                if (!t.trigger.empty()) {
                    trig = FindTrigger(t.trigger);
                    if (trig < 0 || !triggerSet_[static_cast<std::size_t>(trig)])
                        continue;
                }
                bool holds = true;
                for (const auto& c : t.conditions) {
                    const int b = FindBool(c.parameter);
                    if (b < 0 || boolValue_[static_cast<std::size_t>(b)] != c.value) {
                        holds = false;
                        break;
                    }
                }
                if (!holds)
                    continue;
                if (trig >= 0)
                    triggerSet_[static_cast<std::size_t>(trig)] = false;
                taken = &t;
                break;
            }
        }
        if (!taken)
            continue;
        if (taken->duration <= 0) {
            Enter(layer, taken->to);
        } else {
            ls.inTransition = true;
            ls.next = taken->to;
            ls.transitionTime = 0;
            ls.transitionDuration = taken->duration;
        }
    }
}

} // namespace dl
