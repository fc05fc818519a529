/*
 * Finds the active panel that takes text and wraps its keyboard in two callbacks. The cloud
 * account is asked first, so it wins if both panels are active.
 */
#include "app/common/TextEntry.h"

#include "platform/SceneObject.h"
#include "scene/CloudKeyboard.h"
#include "scene/MainScene.h"
#include "scene/NameKeyboard.h"

namespace dl::app {

std::optional<TextEntry> ActiveTextEntry(scene::MainScene& scene) {
    if (SceneObject* panel = scene.cloudAccount.panel;
        panel && panel->ActiveInHierarchy() && scene.cloudAccount.keyboard) {
        scene::CloudKeyboard* k = scene.cloudAccount.keyboard;
        // The callbacks hold a bare pointer, so they must not be used after the keyboard is gone.
        return TextEntry{[k](std::string_view text) { k->Type(text); }, [k] { k->Erase(); }};
    }
    if (SceneObject* panel = scene.accountChooser.panel; panel && panel->ActiveInHierarchy())
        if (auto* k = panel->GetComponent<scene::NameKeyboard>())
            return TextEntry{[k](std::string_view text) { k->Type(text); }, [k] { k->Erase(); }};
    return std::nullopt;
}

} // namespace dl::app
