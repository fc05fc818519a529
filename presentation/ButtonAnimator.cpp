/*
 * While enabled, listens to the Selectable on its own object and logs a line for each event kind
 * LogEvent handles. OnEnable stores the control and the listener id together, because OnDisable
 * needs both to take the listener off again.
 */
#include "presentation/ButtonAnimator.h"

#include <string>

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Selectable.h"

namespace dl {

void ButtonAnimator::LogEvent(UiEventKind kind, const std::string& objectName) {
    switch (kind) {
    case UiEventKind::PointerDown:
        Log(objectName + " Was Clicked.");
        break;
    case UiEventKind::PointerUp:
        Log("The mouse click was released");
        break;
    case UiEventKind::PointerEnter:
        Log("The cursor entered the selectable UI element.");
        break;
    case UiEventKind::PointerExit:
        Log("The cursor exited the selectable UI element.");
        break;
    case UiEventKind::Select:
        Log(objectName + " was selected");
        break;
    case UiEventKind::Deselect:
        Log("Deselected");
        break;
    }
}

void ButtonAnimator::OnEnable() {
    Selectable* control = Owner().GetComponent<Selectable>();
    // Without a control nothing is stored, so OnDisable finds control_ empty and removes nothing.
    if (!control)
        return;
    control_ = control;
    SceneObject* owner = &Owner();
    listener_ =
        control->onEvent.AddListener([owner](UiEventKind kind) { LogEvent(kind, owner->Name()); });
}

void ButtonAnimator::OnDisable() {
    if (Selectable* control = control_.Get())
        control->onEvent.RemoveListener(listener_);
    control_.Reset();
    // AddListener hands out ids from 1 upwards, so 0 matches no listener.
    listener_ = 0;
}

} // namespace dl
