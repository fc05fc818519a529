#pragma once
// Keeps at most one toggle of a set on (radio buttons).
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Toggle;

class ToggleGroup : public Component {
public:
    // Whether a tap may turn the only toggle that is on off again.
    bool allowSwitchOff = false;

    // The member toggles, in the order they joined (destroyed ones are left out).
    [[nodiscard]] std::vector<Toggle*> Toggles() const;
    // The first member that is on, or nullptr.
    [[nodiscard]] Toggle* ActiveToggle() const;

private:
    friend class Toggle;
    void Join(Toggle& toggle);
    void Leave(Toggle& toggle);
    // `on` was switched on: the other members go off.
    void TurnOthersOff(Toggle& on, bool notify);

    std::vector<Ref<Toggle>> members_;
};

} // namespace dl
