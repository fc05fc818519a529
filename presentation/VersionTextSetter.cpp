/*
 * Looks for the label on its own object once, at start, and sets its text there; without a label
 * it logs the object's name instead.
 */
#include "presentation/VersionTextSetter.h"

#include <string>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"

namespace dl {

void VersionTextSetter::Start() {
    if (TextLabel* label = Owner().GetComponent<TextLabel>()) {
        std::string text = "v";
        text += Application::VersionText();
        label->SetText(text);
    } else {
        Log("VersionTextSetter: no text label on " + Owner().Name());
    }
}

} // namespace dl
