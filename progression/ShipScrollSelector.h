#pragma once
// Turns the hangar's scroll position into a page (one per ship), lights the page indicator,
// selects the ship on it and clicks.
#include <cstdint>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class ShipSelect;
class SoundSource;
class Toggle;

class ShipScrollSelector : public Component {
public:
    std::int32_t currentPage = 0;

    // --- configured in the scene ---
    Ref<ShipSelect> shipSelect;
    AudioClipRef scrollClickClip;
    Ref<SoundSource> scrollAudioSouce;
    std::vector<Ref<Toggle>> pageToggles; // one per ship

    // Bound to the scroll control's value change; `position` is normalised (x from 0 to 1).
    void OnScrollRectValueChanged(Vec2 position);
    // Switches on exactly the toggle of the current page.
    void UpdatePageIndicators();

protected:
    void Start() override;
};

} // namespace dl
