#pragma once
// An on/off switch (settings, page indicators, lock icons). Listeners hear only real changes.
// In a ToggleGroup, turning one on turns the others off.
#include "platform/Ref.h"
#include "platform/Selectable.h"
#include "platform/UiEvent.h"

namespace dl {

class ToggleGroup;

class Toggle : public Selectable {
public:
    UiEvent<bool> onValueChanged;

    [[nodiscard]] bool IsOn() const { return isOn_; }
    // Notifies the listeners when the state changes; setting the same state does nothing.
    void SetIsOn(bool on);
    // Changes the state without telling the listeners (the group still keeps one on).
    void SetIsOnWithoutNotify(bool on);
    // What a tap does: flips the state when the player can reach the toggle. An on toggle in a
    // group that allows no switch-off stays on. Returns whether the state changed.
    bool Press();

    // nullptr leaves the group.
    void SetGroup(ToggleGroup* group);
    [[nodiscard]] ToggleGroup* Group() const { return group_.Get(); }

protected:
    bool OnClick(const Vec2* screenPoint) override;
    void OnDestroy() override;

private:
    void Set(bool on, bool notify);

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

} // namespace dl
