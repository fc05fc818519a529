#pragma once
// The dialog that shows the ship on the current hangar page with its prices and buys it with
// either currency.
#include <cstdint>

#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Button;
class SceneObject;
class ShipSelect;
class SoundSource;
class StateMachine;
class TextLabel;

class BuyShipMenu : public Component {
public:
    // --- configured in the scene ---
    Ref<StateMachine> UIAnimator;
    Ref<TextLabel> nameText;
    Ref<TextLabel> descriptionText;
    Ref<TextLabel> premiumPriceText;
    Ref<TextLabel> commonPriceText;
    Ref<Button> premiumBuyButton;
    Ref<Button> commonBuyButton;
    Ref<SceneObject> shipVisual; // holds the copy of the display model
    Ref<SceneObject> shipOwnedSlot;
    Ref<SceneObject> shipNotOwnedSlot;
    AudioClipRef buySound;
    AudioClipRef buttonSound;
    Ref<SoundSource> UIAudioSource;
    Ref<ShipSelect> shipSelect;

    void OpenBuyShipMenu();
    void CloseBuyShipMenu();
    // A ship already owned is never charged for again.
    void BuyWithPremium();
    void BuyWithCommon();

    [[nodiscard]] std::int32_t ShipID() const { return shipID_; }

private:
    void Buy(bool premium);
    void Play(const AudioClipRef& clip);
    std::int32_t shipID_ = 0;
    Vec3 scale_{500, 500, 500};
};

} // namespace dl
