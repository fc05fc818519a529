// GameFlow's track spawner: keeps the four streams (tiles, scenery, checkpoints, obstacle rows)
// filled up to the horizon. Every random draw comes from the runtime's one source, in a fixed
// order, so a seed replays a track.
#include <string>

#include "core/GameFlow.h"
#include "core/MoveObstacles.h"
#include "core/WorldScroll.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

namespace {
constexpr float kTileSpacing = 12.4f;
constexpr float kEnvironmentSpacing = 26.0f;
constexpr float kFirstRow = 20.0f;
constexpr float kRowHeight = 0.2f;
constexpr float kTokenHeight = 0.4f;

// Spawns after `last` until it reaches the horizon. Each next position is measured from the
// current (already moved) position of the last object, so a stream stays evenly spaced at any
// speed. A spawn that produced nothing (an empty template list) or a spacing that cannot
// advance ends the top-up, so a bad scene never spins here.
template <class Spawn>
void TopUp(const Ref<SceneObject>& last, float first, float spacing, Spawn spawn) {
    if (!last)
        spawn(first);
    while (SceneObject* object = last.Get()) {
        const float z = detail::ZFrame(object->Parent()).WorldZ(*object);
        if (!(z < GameFlow::maxSpawnDistance))
            break;
        spawn(z + spacing);
        if (last.Get() == object || !(spacing > 0))
            break;
    }
}

const TemplateRef* Draw(Random& rand, const std::vector<TemplateRef>& list, const char* name) {
    // The index is drawn even from a one-template list, so every scene draws alike.
    const int index = rand.Range(0, static_cast<int>(list.size()));
    if (list.empty()) {
        Log(std::string("GameFlow: the template list ") + name + " is empty");
        return nullptr;
    }
    return &list[static_cast<std::size_t>(index)];
}
} // namespace

void GameFlow::BatchUpdate() {
    TopUp(lastSpawnedTile, 0.0f, kTileSpacing, [this](float z) { SpawnTile(z); });
    TopUp(lastSpawnedEnvi, 0.0f, kEnvironmentSpacing, [this](float z) { SpawnEnvironment(z); });
    if (CurrentRunState() == RunState::Menu)
        return;
    TopUp(lastSpawnedCkPt, startCheckpointPosition, Globals::checkPointSpacing,
          [this](float z) { SpawnCheckPoint(z); });
    TopUp(lastSpawnedObst, kFirstRow, Globals::obstacleSpacing,
          [this](float z) { SpawnObstacle(z); });
}

void GameFlow::SpawnTile(float spawnPosition) {
    lastSpawnedTile =
        Owner().GetRuntime().Instantiate(Tile, TilesParent.Get(), {0.0f, 0.0f, spawnPosition});
}

void GameFlow::SpawnEnvironment(float spawnPosition) {
    Runtime& rt = Owner().GetRuntime();
    if (const TemplateRef* origin = Draw(rt.Rand(), Environments, "Environments"))
        lastSpawnedEnvi =
            rt.Instantiate(*origin, EnvironmentsParent.Get(), {0.0f, 0.0f, spawnPosition});
}

void GameFlow::SpawnCheckPoint(float spawnPosition) {
    SceneObject& checkpoint = Owner().GetRuntime().Instantiate(CheckPoint, ObstaclesParent.Get(),
                                                               {0.0f, kRowHeight, spawnPosition});
    lastSpawnedCkPt = checkpoint;
    MoveObstacles::Register(checkpoint);
}

void GameFlow::SpawnObstacle(float spawnPosition) {
    Runtime& rt = Owner().GetRuntime();
    Random& rand = rt.Rand();
    // The draws, in this order: lane, family, (two-lane offset), template, then for a plain row
    // the free lane, the token chance and the token kind.
    const int lane = rand.Range(-1, 2);
    const int family = rand.Range(1, 101);
    const std::vector<TemplateRef>* list;
    const char* listName;
    int x = lane;
    bool plain = false;
    if (family <= 75) {
        list = &ObstaclesBase;
        listName = "ObstaclesBase";
        plain = true;
    } else if (family <= 80) {
        list = &ObstaclesDual;
        listName = "ObstaclesDual";
        x = rand.Range(-1, 1);
    } else if (family <= 85) {
        list = &ObstaclesEdge;
        listName = "ObstaclesEdge";
        x = 0;
    } else if (family <= 90) {
        list = &ObstaclesMove;
        listName = "ObstaclesMove";
    } else if (family <= 95) {
        list = &ObstaclesRotate;
        listName = "ObstaclesRotate";
        x = 0;
    } else {
        list = &ObstaclesMoveRotate;
        listName = "ObstaclesMoveRotate";
    }
    const TemplateRef* origin = Draw(rand, *list, listName);
    if (!origin)
        return;
    SceneObject& row = rt.Instantiate(*origin, ObstaclesParent.Get(),
                                      {static_cast<float>(x), kRowHeight, spawnPosition});
    lastSpawnedObst = row;
    MoveObstacles::Register(row);
    if (!plain)
        return;

    // A plain row may carry a token in one of the two lanes it leaves free.
    const int freeLanes[2] = {lane == -1 ? 0 : -1, lane == 1 ? 0 : 1};
    const int freeLane = freeLanes[rand.Range(0, 2)];
    if (!(Globals::luck > rand.Value()))
        return;
    const int kind = rand.Range(1, 101);
    const TemplateRef& token = kind <= 10 ? SpeedToken : kind <= 20 ? SlowToken : CointToken;
    SceneObject& placed = rt.Instantiate(
        token, ObstaclesParent.Get(), {static_cast<float>(freeLane), kTokenHeight, spawnPosition});
    lastSpawnedObst = placed;
    MoveObstacles::Register(placed);
}

void GameFlow::ClearObstacles() {
    if (SceneObject* parent = ObstaclesParent.Get()) {
        Runtime& rt = Owner().GetRuntime();
        // At once, not at the end of the frame: StartGame refills the track right after.
        while (parent->ChildCount() > 0)
            rt.DestroyImmediate(*parent->Children().back());
    }
    MoveObstacles::ClearRegistry();
    lastSpawnedCkPt.Reset();
    lastSpawnedObst.Reset();
}

void GameFlow::SpawnObstacles() {
    float z = startCheckpointPosition;
    do {
        SpawnCheckPoint(z);
        z += Globals::checkPointSpacing;
    } while (z < maxSpawnDistance && Globals::checkPointSpacing > 0);
    z = kFirstRow;
    do {
        SpawnObstacle(z);
        z += Globals::obstacleSpacing;
    } while (z < maxSpawnDistance && Globals::obstacleSpacing > 0);
}

} // namespace dl
