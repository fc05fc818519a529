/*
 * Turns screen points and submit requests into events on UI controls. Raycast walks the scene from
 * its roots to find the frontmost object under a point, and Click and PointerMoved look up the
 * Selectable responsible for it. Click sends the pointer events, then selects and activates the
 * control; Submit activates the selected one without a point. Listeners run in between and may
 * change or destroy things, which is why the state is held in Refs and checked again.
 */
#include "platform/EventSystem.h"

#include <vector>

#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Selectable.h"

namespace dl {

namespace {
// Enabled event systems, oldest first; the newest is the current one. Refs, so a system
// destroyed without its hooks (a test's runtime going away) reads as absent.
std::vector<Ref<EventSystem>>& EnabledSystems() {
    static std::vector<Ref<EventSystem>> systems;
    return systems;
}

void Deliver(SceneObject* object, UiEventKind kind) {
    if (!object)
        return;
    for (const auto& c : object->Components())
        if (auto* s = SceneObject::As<Selectable>(*c); s && s->IsAlive())
            s->onEvent.Invoke(kind);
}

// A plain image can take the pointer too, so it may cover a control behind it even though it does
// not react itself.
bool TakesPointer(const SceneObject& object) {
    for (const auto& c : object.Components()) {
        if (!c->IsAlive() || !c->Enabled())
            continue;
        if (const auto* image = SceneObject::As<const Image>(*c))
            if (image->raycastTarget)
                return true;
        if (SceneObject::As<const Selectable>(*c))
            return true;
    }
    return false;
}

struct Hit {
    SceneObject* object = nullptr;
    int order = 0;
};

void Collect(SceneObject& object, Vec2 point, Hit& best) {
    if (!object.ActiveSelf() || object.IsDestroyPending())
        return;
    // Returning here skips the whole subtree, so children of a disabled canvas cannot be hit, just
    // as with an inactive object above.
    if (const Canvas* c = object.GetComponent<Canvas>(); c && !c->Enabled())
        return;
    // A group that refuses raycasts rules out this object but not the walk below it: a child may
    // have a nearer group that ignores its parents.
    if (TakesPointer(object) && CanvasGroup::AllowsRaycasts(object))
        if (const ScreenRect* rect = object.GetComponent<ScreenRect>();
            rect && rect->Contains(point)) {
            const Canvas* root = Canvas::RootOf(object);
            // The root canvas decides the order: an object under order 10 beats one under order 0
            // even if it was visited earlier. Without a canvas the order is 0.
            const int order = root ? root->sortingOrder : 0;
            // Later in the walk draws later, so it wins ties of the sorting order.
            if (!best.object || order >= best.order)
                best = {&object, order};
        }
    for (SceneObject* child : object.Children())
        Collect(*child, point, best);
}
} // namespace

EventSystem* EventSystem::Current() {
    auto& systems = EnabledSystems();
    std::erase_if(systems, [](const Ref<EventSystem>& s) { return !s; });
    return systems.empty() ? nullptr : systems.back().Get();
}

void EventSystem::OnEnable() {
    EnabledSystems().emplace_back(this);
}

void EventSystem::OnDisable() {
    std::erase_if(EnabledSystems(),
                  [this](const Ref<EventSystem>& s) { return !s || s.Get() == this; });
}

void EventSystem::SetSelected(SceneObject* object) {
    SceneObject* old = selected_.Get();
    if (old == object)
        return;
    // Stored before the events go out, so listeners already see the new selection, and one that
    // selects the same object again returns at the test above instead of looping.
    selected_ = object;
    Deliver(old, UiEventKind::Deselect);
    Deliver(object, UiEventKind::Select);
}

SceneObject* EventSystem::Raycast(Vec2 screenPoint) const {
    Hit best;
    for (SceneObject* root : Owner().GetRuntime().Roots())
        Collect(*root, screenPoint, best);
    return best.object;
}

bool EventSystem::Click(Vec2 screenPoint) {
    SceneObject* hit = Raycast(screenPoint);
    if (!hit)
        return false;
    Selectable* control = hit->GetComponentInParent<Selectable>();
    if (!control)
        return false;
    Ref<Selectable> keep(control); // a listener may destroy it
    control->onEvent.Invoke(UiEventKind::PointerDown);
    if (keep)
        control->onEvent.Invoke(UiEventKind::PointerUp);
    // Tested after the pointer events, since their listeners may destroy or disable the control. A
    // control that is not interactable thus still gets those events, but is neither selected nor
    // clicked.
    if (!keep || !control->IsInteractable())
        return false;
    SetSelected(&control->Owner());
    // Selecting runs listeners as well, so the control's survival is tested once more.
    return keep && control->OnClick(&screenPoint);
}

void EventSystem::PointerMoved(Vec2 screenPoint) {
    SceneObject* hit = Raycast(screenPoint);
    Selectable* control = hit ? hit->GetComponentInParent<Selectable>() : nullptr;
    Selectable* old = hovered_.Get();
    // Moving within one control sends nothing; events go out just when the control under the
    // pointer changes, the exit before the enter.
    if (control == old)
        return;
    hovered_ = control;
    if (old)
        old->onEvent.Invoke(UiEventKind::PointerExit);
    if (control)
        control->onEvent.Invoke(UiEventKind::PointerEnter);
}

bool EventSystem::Submit() {
    SceneObject* selected = selected_.Get();
    if (!selected)
        return false;
    // The control must sit on the selected object itself; parents are not searched as they are for
    // a click.
    Selectable* control = selected->GetComponent<Selectable>();
    if (!control || !control->IsInteractable())
        return false;
    // Null stands for an activation without a screen position.
    return control->OnClick(nullptr);
}

} // namespace dl
