#pragma once
// Carries the row objects (obstacles, tokens, checkpoints) toward the ship, fades new rows in,
// switches their volumes on near the ship, awards the pass score and removes what has passed
// or been picked up. The registry keeps each row's tags and collision switch beside the object,
// the same index in all three lists, so the per-frame walk needs no lookups.
#include <vector>

#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class GameTags;
class ObstacleColliderHandler;
class SceneObject;

class MoveObstacles : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    // The registry of one runtime (Runtime::Owned): made empty with it.
    struct Registry {
        std::vector<Ref<SceneObject>> obstacleTransforms;
        std::vector<Ref<GameTags>> obstacleGameTags;
        std::vector<Ref<ObstacleColliderHandler>> obstacleColliderHandlers;
    };
    // The current runtime's registry, and its three lists.
    [[nodiscard]] static Registry& Rows();
    [[nodiscard]] static std::vector<Ref<SceneObject>>& obstacleTransforms() {
        return Rows().obstacleTransforms;
    }
    [[nodiscard]] static std::vector<Ref<GameTags>>& obstacleGameTags() {
        return Rows().obstacleGameTags;
    }
    [[nodiscard]] static std::vector<Ref<ObstacleColliderHandler>>& obstacleColliderHandlers() {
        return Rows().obstacleColliderHandlers;
    }

    // Appends a freshly spawned row object to the three lists. A root without GameTags or
    // ObstacleColliderHandler cannot be registered: logged, returns false.
    static bool Register(SceneObject& object);
    // Removes the entry at `index` from all three lists.
    static void RemoveAt(std::size_t index);
    // Empties the three lists from the end (the objects themselves are left alone).
    static void ClearRegistry();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    static void RemoveAt(Registry& rows, std::size_t index);
};

} // namespace dl
