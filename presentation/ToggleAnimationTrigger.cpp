/*
 * Looks up both components once in Start, then copies the toggle's state across whenever the
 * scheduler calls. It is registered only while enabled, so a disabled object costs no updates.
 */
#include "presentation/ToggleAnimationTrigger.h"

#include "core/MenuNames.h"
#include "core/UpdateManager.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "platform/Toggle.h"

namespace dl {

void ToggleAnimationTrigger::Start() {
    toggle = Owner().GetComponent<Toggle>();
    animator = Owner().GetComponent<StateMachine>();
}

void ToggleAnimationTrigger::OnEnable() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::BucketA);
}

void ToggleAnimationTrigger::OnDisable() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void ToggleAnimationTrigger::BatchUpdate() {
    Toggle* t = toggle.Get();
    StateMachine* machine = animator.Get();
    // Either component may be absent, in which case the update does nothing.
    if (t && machine)
        machine->SetBool(MenuNames::IsOn, t->IsOn());
}

} // namespace dl
