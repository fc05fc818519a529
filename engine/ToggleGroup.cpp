/*
 * Tracks member toggles through Ref handles and turns the others off when one turns on; Toggle
 * calls Join and Leave from SetGroup, and TurnOthersOff from Set.
 */
#include "platform/ToggleGroup.h"

#include <algorithm>

#include "platform/Toggle.h"

namespace dl {

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    for (const auto& member : members_)
        if (Toggle* t = member.Get())
            out.push_back(t);
    return out;
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (const auto& member : members_)
        if (Toggle* t = member.Get(); t && t->IsOn())
            return t;
    return nullptr;
}

void ToggleGroup::Join(Toggle& toggle) {
    // Drops handles whose toggle is gone, then adds only if absent, so joining twice leaves one
    // entry.
    std::erase_if(members_, [](const Ref<Toggle>& r) { return !r; });
    if (std::none_of(members_.begin(), members_.end(),
                     [&](const Ref<Toggle>& r) { return r.Get() == &toggle; }))
        members_.emplace_back(&toggle);
}

void ToggleGroup::Leave(Toggle& toggle) {
    std::erase_if(members_, [&](const Ref<Toggle>& r) { return !r || r.Get() == &toggle; });
}

void ToggleGroup::TurnOthersOff(Toggle& on, bool notify) {
    // A copy: a listener may move toggles in or out of the group.
    for (Toggle* t : Toggles())
        if (t != &on) {
            // Set calls the group only when turning on, so these calls don't lead back here by
            // themselves; toggles already off return early and notify nobody.
            if (notify)
                t->SetIsOn(false);
            else
                t->SetIsOnWithoutNotify(false);
        }
}

} // namespace dl
