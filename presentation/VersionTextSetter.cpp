#include "presentation/VersionTextSetter.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"

namespace dl {

void VersionTextSetter::Start() {
    if (TextLabel* label = Owner().GetComponent<TextLabel>())
        label->SetText("v" + Application::VersionText());
    else
        Log("VersionTextSetter: no text label on " + Owner().Name());
}

} // namespace dl
