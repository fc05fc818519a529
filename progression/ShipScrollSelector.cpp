/*
 * Rounds the scroll position to the nearest ship page and reacts only when that page changes:
 * first the indicators, then the ship selection, then the click sound.
 */
#include "progression/ShipScrollSelector.h"

#include <cmath>

#include "platform/SoundSource.h"
#include "platform/Toggle.h"
#include "progression/ShipSelect.h"
#include "progression/Variables.h"

namespace dl {

void ShipScrollSelector::Start() {
    UpdatePageIndicators();
}

void ShipScrollSelector::OnScrollRectValueChanged(Vec2 position) {
    const auto ships = static_cast<float>(Variables::Globals::shipList.size());
    // Halves go to the even page (the default rounding mode), so 0.5 of 4 ships is page 2.
    const float p = std::nearbyint(Clamp01(position.x) * (ships - 1.0f));
    // With 4 ships, x = 0.4 gives 1.2 and so page 1.
    const auto page = static_cast<std::int32_t>(p);
    if (page == currentPage)
        return;
    // Must be stored before SelectShip(-1), which reads currentPage back to learn which ship is
    // meant.
    currentPage = page;
    UpdatePageIndicators();
    if (ShipSelect* select = shipSelect.Get())
        select->SelectShip(-1);
    if (SoundSource* source = scrollAudioSouce.Get())
        source->PlayOneShot(scrollClickClip);
}

void ShipScrollSelector::UpdatePageIndicators() {
    for (std::size_t i = pageToggles.size(); i-- > 0;)
        if (Toggle* t = pageToggles[i].Get())
            t->SetIsOn(static_cast<std::int32_t>(i) == currentPage);
}

} // namespace dl
