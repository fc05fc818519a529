#pragma once
// Turns the player's graphics quality and frame-rate choice into engine settings: render scale,
// vertical sync and target frame rate, the two thruster layers of upgraded ships, and the
// detail variant of every registered object.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "presentation/IGraphicsUpdate.h"

namespace dl {

class Camera;

class GraphicsSettings : public Component {
public:
    // Layers of the extra thruster effects, shown from upgrade level 5 on medium and high.
    static constexpr std::string_view kThrusterLayer = "ShipUpgradeVisualThruster";
    static constexpr std::string_view kSideThrusterLayer = "ShipUpgradeVisualSideThruster";
    static constexpr std::int32_t kThrusterLevel = 5;
    static constexpr std::int32_t kThrusterQuality = 2;
    static constexpr float kLowRenderScale = 0.8f;

    // Adding a present member or removing an absent one changes nothing. The set holds
    // references, not ownership.
    static void RegisterGraphicsUpdate(IGraphicsUpdate* graphicsUpdateBehaviour);
    static void DeregisterGraphicsUpdate(IGraphicsUpdate* graphicsUpdateBehaviour);
    [[nodiscard]] static bool IsRegistered(const IGraphicsUpdate* member);

    // Re-applies everything: thruster layers, vertical sync, render scale, then the members.
    static void UpdateAll();
    static void UpdateShipUpgradeVisuals();
    static void UpdateVSync();
    static void UpdateRenderScale();
    static void BachGraphicsUpdate();

    // The frame rates offered for a display, highest first: the full rate and every whole
    // fraction of it of at least 30 (60 -> 60, 30; 144 -> 144, 72, 48, 36; 0 -> 0).
    [[nodiscard]] static std::vector<std::int32_t> BuildRefreshRates(std::int32_t refreshRate);
    // The list of the current display, built on first use when no GraphicsSettings has
    // started yet (so the settings screen can open first).
    [[nodiscard]] static const std::vector<std::int32_t>& RefreshRates();

    // Process-wide state (rebuilt whenever a GraphicsSettings starts).
    static inline Ref<Camera> mainCamera;
    static inline std::vector<std::int32_t> refreshRates;

    // Back to the process-start state: no camera, no list, an empty registry.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

protected:
    void Start() override;

private:
    static inline std::vector<IGraphicsUpdate*> _GraphicsUpdates;
};

} // namespace dl
