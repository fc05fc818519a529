/*
 * Tells dialogs whether the menu has settled in a given state, and swaps the model they display.
 */
#include "progression/ShopDialogs.h"

#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"

namespace dl::shop {

bool MenuIn(const StateMachine* menu, std::string_view state) {
    // A null menu gives false, so callers may use the pointer once this returns true.
    return menu && !menu->IsInTransition(0) && menu->IsInState(state, 0);
}

void ShowModel(SceneObject* holder, const SceneObject* model, Vec3 scale) {
    if (!holder)
        return;
    Runtime& runtime = holder->GetRuntime();
    const auto& children = holder->Children();
    // Counting down keeps the remaining indices valid even if a child leaves the list at once.
    for (std::size_t i = children.size(); i-- > 0;)
        runtime.Destroy(*children[i]);
    if (!model)
        return;
    SceneObject& copy = runtime.Copy(*model, holder);
    copy.localPosition = {};
    copy.localEulerAngles = {-90.0f, 0, 0};
    copy.localScale = scale;
}

} // namespace dl::shop
