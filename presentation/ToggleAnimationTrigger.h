#pragma once
// Mirrors a toggle into the "Is On" boolean of the state machine on the same object, every
// second frame (bucket A).
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class StateMachine;
class Toggle;

class ToggleAnimationTrigger : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    Ref<Toggle> toggle;         // taken from its own object at start
    Ref<StateMachine> animator; // taken from its own object at start

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
