#include "core/MoveObstacles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/ObstacleColliderHandler.h"
#include "core/ShipGlobals.h"
#include "core/UpdateManager.h"
#include "core/WorldScroll.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

namespace {
constexpr float kCollisionRange = 10.0f; // volumes switch on inside this distance
constexpr float kScoreRange = 2.5f;      // a row this close has been passed
constexpr float kFadeStart = 45.0f;      // invisible beyond, full size from kFadeStart - 5
constexpr float kFadeWatch = 35.0f;      // the scale is left alone from here on
} // namespace

void MoveObstacles::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void MoveObstacles::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

MoveObstacles::Registry& MoveObstacles::Rows() {
    return Runtime::Current().Owned<Registry>();
}

bool MoveObstacles::Register(SceneObject& object) {
    auto* tags = object.GetComponent<GameTags>();
    auto* handler = object.GetComponent<ObstacleColliderHandler>();
    if (!tags || !handler) {
        Log("MoveObstacles: " + object.Name() +
            " has no GameTags or ObstacleColliderHandler on its root and cannot be registered");
        return false;
    }
    Registry& rows = Rows();
    rows.obstacleTransforms.emplace_back(object);
    rows.obstacleGameTags.emplace_back(tags);
    rows.obstacleColliderHandlers.emplace_back(handler);
    return true;
}

void MoveObstacles::RemoveAt(std::size_t index) {
    RemoveAt(Rows(), index);
}

void MoveObstacles::RemoveAt(Registry& rows, std::size_t index) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    rows.obstacleTransforms.erase(rows.obstacleTransforms.begin() + at);
    rows.obstacleGameTags.erase(rows.obstacleGameTags.begin() + at);
    rows.obstacleColliderHandlers.erase(rows.obstacleColliderHandlers.begin() + at);
}

void MoveObstacles::ClearRegistry() {
    Registry& rows = Rows();
    while (!rows.obstacleTransforms.empty())
        rows.obstacleTransforms.pop_back();
    while (!rows.obstacleGameTags.empty())
        rows.obstacleGameTags.pop_back();
    while (!rows.obstacleColliderHandlers.empty())
        rows.obstacleColliderHandlers.pop_back();
}

void MoveObstacles::BatchUpdate() {
    if (!UpdateManager::gameShouldMove)
        return;
    const float s = GameSpeed::Globals::smoothedSpeed * UpdateManager::deltaTime;
    Registry& rows = Rows();
    // Rows share their container: its frame is worked out once per container.
    detail::ZFrame frame(nullptr);
    // From the end, so an entry can be removed in place without disturbing the walk. Every
    // test below uses the z before this move; what happens to few rows in a frame (the volumes
    // switched on, the pass scored, the row removed) is out of the common path.
    for (std::size_t i = rows.obstacleTransforms.size(); i-- > 0;) {
        SceneObject* object = rows.obstacleTransforms[i].Get();
        if (!object) [[unlikely]] {
            RemoveAt(rows, i); // destroyed behind the registry's back: drop the entry
            continue;
        }
        GameTags* tags = rows.obstacleGameTags[i].Get();
        ObstacleColliderHandler* handler = tags ? rows.obstacleColliderHandlers[i].Get() : nullptr;
        if (!handler) [[unlikely]] {
            // A part destroyed behind the registry's back: drop the row, never touch the part.
            object->GetRuntime().Destroy(*object);
            RemoveAt(rows, i);
            continue;
        }
        if (object->Parent() != frame.parent) [[unlikely]]
            frame = detail::ZFrame(object->Parent());
        const float z = frame.WorldZ(*object);
        if (z < kCollisionRange) [[unlikely]] {
            if (!handler->collisionsActive)
                handler->SetCollision(true);
            // Before the removal below, so a row that passes 2.5 and 0 in one frame still
            // scores.
            if (z < kScoreRange && tags->ContainScore) {
                ShipGlobals::tmpScore +=
                    static_cast<std::int64_t>(std::sqrt(std::max(0.0f, ScoreGlobals::combo)));
                ScoreGlobals::combo += 1;
                tags->ContainScore = false;
            }
        }
        if (z < 0 || tags->DestroyObstacle) [[unlikely]] {
            object->GetRuntime().Destroy(*object);
            RemoveAt(rows, i);
            continue;
        }
        frame.MoveZ(*object, -s);
        if (z > kFadeWatch) {
            const float scale = Clamp01((kFadeStart - z) / 5.0f);
            object->localScale = {scale, scale, scale};
        }
    }
}

} // namespace dl
