/*
 * Decides whether a control accepts input, which needs its own flag, its activity, its canvas and
 * its groups to agree, and passes selection to the current event system.
 */
#include "platform/Selectable.h"

#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/EventSystem.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace dl {

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && Canvas::ShownAt(Owner()) &&
           CanvasGroup::AllowsInteraction(Owner());
}

void Selectable::Select() {
    EventSystem* events = EventSystem::Current();
    if (!events) {
        Log("Select without an event system: " + Owner().Name());
        return;
    }
    events->SetSelected(&Owner());
}

} // namespace dl
