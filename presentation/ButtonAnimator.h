#pragma once
// Writes the pointer and selection events of the control on its own object to the log, for
// looking into menu navigation. It does nothing else.
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/UiEvent.h"

namespace dl {

class Selectable;
enum class UiEventKind;

class ButtonAnimator : public Component {
public:
    // The line logged for an event on the object named `objectName`.
    static void LogEvent(UiEventKind kind, const std::string& objectName);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<Selectable> control_;
    UiEvent<UiEventKind>::Id listener_ = 0;
};

} // namespace dl
