#include "platform/EventSystem.h"

#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Selectable.h"

namespace dl {

namespace {
Ref<EventSystem>& CurrentSlot() {
    // A Ref, so the current system reads as absent once it has been destroyed (and a test's
    // runtime going away takes it along).
    static Ref<EventSystem> current;
    return current;
}

void Deliver(SceneObject* object, UiEventKind kind) {
    if (!object)
        return;
    for (const auto& c : object->Components())
        if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->IsAlive())
            s->onEvent.Invoke(kind);
}

bool TakesPointer(const SceneObject& object) {
    for (const auto& c : object.Components()) {
        if (!c->IsAlive() || !c->Enabled())
            continue;
        if (const auto* image = dynamic_cast<const Image*>(c.get()))
            if (image->raycastTarget)
                return true;
        if (dynamic_cast<const Selectable*>(c.get()))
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
    if (const Canvas* c = object.GetComponent<Canvas>(); c && !c->Enabled())
        return;
    if (TakesPointer(object) && CanvasGroup::AllowsRaycasts(object))
        if (const ScreenRect* rect = object.GetComponent<ScreenRect>();
            rect && rect->Contains(point)) {
            const Canvas* root = Canvas::RootOf(object);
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
    return CurrentSlot().Get();
}

void EventSystem::OnEnable() {
    CurrentSlot() = this;
}

void EventSystem::OnDisable() {
    if (CurrentSlot().Get() == this)
        CurrentSlot().Reset();
}

void EventSystem::SetSelected(SceneObject* object) {
    SceneObject* old = selected_.Get();
    if (old == object)
        return;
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
    if (!keep || !control->IsInteractable())
        return false;
    SetSelected(&control->Owner());
    return keep && control->OnClick(&screenPoint);
}

void EventSystem::PointerMoved(Vec2 screenPoint) {
    SceneObject* hit = Raycast(screenPoint);
    Selectable* control = hit ? hit->GetComponentInParent<Selectable>() : nullptr;
    Selectable* old = hovered_.Get();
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
    Selectable* control = selected->GetComponent<Selectable>();
    if (!control || !control->IsInteractable())
        return false;
    return control->OnClick(nullptr);
}

} // namespace dl
