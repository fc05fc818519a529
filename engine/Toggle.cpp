/*
 * Keeps an on/off value that presses and setters change through Set, where turning on switches off
 * the rest of the group before this toggle's own listeners hear of it.
 */
#include "platform/Toggle.h"

#include "platform/ToggleGroup.h"

namespace dl {

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_)
        return;
    // Stored before the group and listeners run, so a nested call with the same value stops at the
    // check above.
    isOn_ = on;
    if (on)
        if (ToggleGroup* group = group_.Get())
            group->TurnOthersOff(*this, notify);
    if (notify)
        onValueChanged.Invoke(on);
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

bool Toggle::Press() {
    if (!IsInteractable())
        return false;
    if (ToggleGroup* group = group_.Get(); isOn_ && group && !group->allowSwitchOff)
        return false;
    Set(!isOn_, true);
    return true;
}

bool Toggle::OnClick(const Vec2* /*screenPoint*/) {
    return Press();
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.Get())
        old->Leave(*this);
    group_ = group;
    if (group)
        group->Join(*this);
}

void Toggle::OnDestroy() {
    SetGroup(nullptr);
}

} // namespace dl
