#pragma once
// The dialog that buys the next level of an upgrade with either currency, or sends the player
// to the premium currency shop when premium currency is short.
#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Button;
class SceneObject;
class ShopItemUpgrades;
class SoundSource;
class StateMachine;
class TextLabel;

class BuyUpgradeMenu : public Component {
public:
    // --- configured in the scene ---
    Ref<StateMachine> UIAnimator;
    Ref<TextLabel> nameText;
    Ref<TextLabel> contentText;
    Ref<TextLabel> descriptionText;
    Ref<TextLabel> premiumPriceText;
    Ref<TextLabel> commonPriceText;
    Ref<Button> premiumBuyButton;
    Ref<Button> commonBuyButton;
    Ref<SceneObject> upgradeVisual; // holds the copy of the item's model
    AudioClipRef upgradeSound;
    AudioClipRef buttonSound;
    Ref<SoundSource> UIAudioSource;

    // Shows the item's next level and prices; opens the dialog from the ship menu, or only
    // refreshes it when it is already showing (the model stays).
    void OpenBuyUpgradeMenu(ShopItemUpgrades& item);
    void CloseBuyUpgradeMenu();
    // Bound to the dialog's buttons.
    void BuyWithPremium();
    void BuyWithCommon();

    [[nodiscard]] ShopItemUpgrades* Item() const { return shopItemUpgrades_.Get(); }

private:
    void Play(const AudioClipRef& clip);
    Ref<ShopItemUpgrades> shopItemUpgrades_;
    Vec3 scale_{450, 450, 450};
};

} // namespace dl
