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

bool MoveObstacles::Register(SceneObject& object) {
    auto* tags = object.GetComponent<GameTags>();
    auto* handler = object.GetComponent<ObstacleColliderHandler>();
    if (!tags || !handler) {
        Log("MoveObstacles: " + object.Name() +
            " has no GameTags or ObstacleColliderHandler on its root and cannot be registered");
        return false;
    }
    obstacleTransforms.emplace_back(object);
    obstacleGameTags.emplace_back(tags);
    obstacleColliderHandlers.emplace_back(handler);
    return true;
}

void MoveObstacles::RemoveAt(std::size_t index) {
    obstacleTransforms.erase(obstacleTransforms.begin() + static_cast<std::ptrdiff_t>(index));
    obstacleGameTags.erase(obstacleGameTags.begin() + static_cast<std::ptrdiff_t>(index));
    obstacleColliderHandlers.erase(obstacleColliderHandlers.begin() +
                                   static_cast<std::ptrdiff_t>(index));
}

void MoveObstacles::ClearRegistry() {
    while (!obstacleTransforms.empty())
        obstacleTransforms.pop_back();
    while (!obstacleGameTags.empty())
        obstacleGameTags.pop_back();
    while (!obstacleColliderHandlers.empty())
        obstacleColliderHandlers.pop_back();
}

void MoveObstacles::BatchUpdate() {
    if (!UpdateManager::gameShouldMove)
        return;
    const float s = GameSpeed::Globals::smoothedSpeed * UpdateManager::deltaTime;
    detail::ZFrame frame(nullptr); // rows share their container: worked out once per container
    // From the end, so an entry can be removed in place without disturbing the walk.
    for (std::size_t i = obstacleTransforms.size(); i-- > 0;) {
        SceneObject* object = obstacleTransforms[i].Get();
        GameTags* tags = obstacleGameTags[i].Get();
        ObstacleColliderHandler* handler = obstacleColliderHandlers[i].Get();
        if (!object || !tags || !handler) {
            // Destroyed behind the registry's back: drop the entry, never touch it.
            if (object)
                object->GetRuntime().Destroy(*object);
            RemoveAt(i);
            continue;
        }
        if (object->Parent() != frame.parent)
            frame = detail::ZFrame(object->Parent());
        const float z = frame.WorldZ(*object); // every test below uses the z before this move
        if (z < kCollisionRange && !handler->collisionsActive)
            handler->SetCollision(true);
        // Before the removal below, so a row that passes 2.5 and 0 in one frame still scores.
        if (z < kScoreRange && tags->ContainScore) {
            ShipGlobals::tmpScore +=
                static_cast<std::int64_t>(std::sqrt(std::max(0.0f, ScoreGlobals::combo)));
            ScoreGlobals::combo += 1;
            tags->ContainScore = false;
        }
        if (z < 0 || tags->DestroyObstacle) {
            object->GetRuntime().Destroy(*object);
            RemoveAt(i);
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
