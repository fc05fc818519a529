#pragma once
// The view the scene is drawn from. Its culling mask holds one bit per named layer (see
// Runtime::DefineLayer / LayerFromName): objects on a hidden layer are not drawn by it.
#include <cstdint>
#include <string_view>

#include "platform/Component.h"

namespace dl {

class Camera : public Component {
public:
    // The main camera: the first enabled camera marked `isMain` on an active object, in the
    // order they were enabled; nullptr when there is none.
    [[nodiscard]] static Camera* Main();

    bool isMain = true;
    // Bit i set: layer i is drawn. All layers by default.
    std::uint32_t cullingMask = 0xFFFFFFFFu;

    // Layer indices outside 0..31 are logged and ignored.
    void SetLayerVisible(int layer, bool visible);
    void ShowLayer(int layer) { SetLayerVisible(layer, true); }
    void HideLayer(int layer) { SetLayerVisible(layer, false); }
    [[nodiscard]] bool IsLayerVisible(int layer) const;
    // By the layer's name in this camera's runtime; an unknown name is logged, the mask is left
    // as it is and false returned.
    bool SetLayerVisible(std::string_view layerName, bool visible);

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
