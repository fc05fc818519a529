#include "presentation/GraphicsSettings.h"

#include <algorithm>
#include <cmath>

#include "core/VariablesGlobals.h"
#include "platform/Camera.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

namespace {
std::int32_t WholeHertz(double refreshRate) {
    // Displays report rates like 59.94; the list is built on whole hertz.
    if (!(refreshRate > 0.0) || refreshRate > 100000.0)
        return 0;
    return static_cast<std::int32_t>(std::lround(refreshRate));
}
} // namespace

void GraphicsSettings::Start() {
    refreshRates = BuildRefreshRates(WholeHertz(Owner().GetRuntime().Display().refreshRate));
    // A choice saved on a faster display falls back to the full rate (saved with the next save).
    if (VariablesGlobals::fps < 0 ||
        VariablesGlobals::fps >= static_cast<std::int32_t>(refreshRates.size()))
        VariablesGlobals::fps = 0;
    mainCamera = Camera::Main();
    UpdateAll();
}

std::vector<std::int32_t> GraphicsSettings::BuildRefreshRates(std::int32_t refreshRate) {
    std::vector<std::int32_t> rates{refreshRate};
    for (std::int32_t i = 2; refreshRate / i > 29; ++i)
        rates.push_back(refreshRate / i);
    return rates;
}

const std::vector<std::int32_t>& GraphicsSettings::RefreshRates() {
    if (refreshRates.empty()) {
        Runtime* runtime = Runtime::CurrentOrNull();
        refreshRates = BuildRefreshRates(runtime ? WholeHertz(runtime->Display().refreshRate) : 0);
    }
    return refreshRates;
}

void GraphicsSettings::RegisterGraphicsUpdate(IGraphicsUpdate* member) {
    if (member && !IsRegistered(member))
        _GraphicsUpdates.push_back(member);
}

void GraphicsSettings::DeregisterGraphicsUpdate(IGraphicsUpdate* member) {
    std::erase(_GraphicsUpdates, member);
}

bool GraphicsSettings::IsRegistered(const IGraphicsUpdate* member) {
    return std::find(_GraphicsUpdates.begin(), _GraphicsUpdates.end(), member) !=
           _GraphicsUpdates.end();
}

void GraphicsSettings::UpdateAll() {
    UpdateShipUpgradeVisuals();
    UpdateVSync();
    UpdateRenderScale();
    BachGraphicsUpdate();
}

void GraphicsSettings::UpdateShipUpgradeVisuals() {
    Camera* camera = mainCamera.Get();
    if (!camera)
        return;
    const bool detailed = VariablesGlobals::graphics >= kThrusterQuality;
    // Each bit by its layer's name; the rest of the mask stays as it is. An undefined layer is
    // logged by the camera and left alone.
    camera->SetLayerVisible(kThrusterLayer,
                            detailed && VariablesGlobals::baseSpeed >= kThrusterLevel);
    camera->SetLayerVisible(kSideThrusterLayer,
                            detailed && VariablesGlobals::sideThrusters >= kThrusterLevel);
}

void GraphicsSettings::UpdateVSync() {
    Runtime* runtime = Runtime::CurrentOrNull();
    if (!runtime)
        return;
    const auto& rates = RefreshRates();
    std::int32_t fps = VariablesGlobals::fps;
    if (fps < 0 || fps >= static_cast<std::int32_t>(rates.size()))
        fps = 0; // not a choice this display offers: its full rate
    DisplayState& display = runtime->Display();
    display.vSyncCount = fps == 0 ? 0 : fps + 1;
    // A display that reports no rate gives the list {0}; a target of 0 frames a second would
    // stall the frame loop, so such a display keeps the platform's own pacing.
    const std::int32_t rate = rates[static_cast<std::size_t>(fps)];
    display.targetFrameRate = rate > 0 ? rate : -1;
}

void GraphicsSettings::UpdateRenderScale() {
    if (Runtime* runtime = Runtime::CurrentOrNull())
        runtime->Display().renderScale = VariablesGlobals::graphics == 1 ? kLowRenderScale : 1.0f;
}

void GraphicsSettings::BachGraphicsUpdate() {
    // A member may enable or disable others while it updates: walk a copy, and skip anyone
    // who left the set meanwhile.
    const std::vector<IGraphicsUpdate*> pass = _GraphicsUpdates;
    for (IGraphicsUpdate* member : pass)
        if (IsRegistered(member))
            member->GraphicsUpdate();
}

void GraphicsSettings::Reset() {
    mainCamera.Reset();
    refreshRates.clear();
    _GraphicsUpdates.clear();
}

} // namespace dl
