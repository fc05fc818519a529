#pragma once
// The run: start, pause, resume, death, the paid resume and the way back to the menu, plus the
// track spawner that keeps the four streams (tiles, scenery, checkpoints, obstacle rows) filled
// up to the horizon. The run flags live in GameFlow::Globals, read nearly everywhere.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/Template.h"

namespace dl {

class RunMusic;
class RunShip;
class SceneObject;
class StateMachine;
class TextLabel;

// The five states the run flags combine into. The flags stay the stored truth (other parts
// write them by name); this is how every reader asks which state the run is in.
enum class RunState { Menu, Playing, Paused, Dead, Resuming };
// "Menu", "Playing", "Paused", "Dead" or "Resuming".
[[nodiscard]] const char* RunStateName(RunState state);

// GameFlow::Globals' values, initialised to their process-start values.
struct GameFlowValues {
    float luck = 0.05f;
    float obstacleSpacing = 3.0f;
    float checkPointSpacing = 300.0f;
    bool gameIsRunning = false;
    bool dead = false;
    bool gameIsPaused = false;
    bool gameIsResuming = false;
    float startTime = 0;
};

class GameFlow : public Component, public IBatchUpdate {
public:
    struct Globals {
        static constexpr GameFlowValues kDefaults{};
        static inline GameFlowValues values = kDefaults;
        static inline float& luck = values.luck;
        static inline float& obstacleSpacing = values.obstacleSpacing;
        static inline float& checkPointSpacing = values.checkPointSpacing;
        static inline bool& gameIsRunning = values.gameIsRunning;
        static inline bool& dead = values.dead;
        static inline bool& gameIsPaused = values.gameIsPaused;
        static inline bool& gameIsResuming = values.gameIsResuming;
        static inline float& startTime = values.startTime;
        static void Reset() { values = kDefaults; }
        static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
    };

    // The state the flags in Globals describe. A combination outside the five states (which no
    // operation produces) reads as the nearest one: resuming wins over dead, dead over paused.
    [[nodiscard]] static RunState CurrentRunState() {
        if (!Globals::gameIsRunning)
            return RunState::Menu;
        if (Globals::gameIsResuming)
            return RunState::Resuming;
        if (Globals::dead)
            return RunState::Dead;
        return Globals::gameIsPaused ? RunState::Paused : RunState::Playing;
    }

    // --- run state (bound to menu buttons in the scene) ---
    void StartGame();
    void PauseGame();
    void ResumeGame();
    void Dead();
    // 1, 2, 5, 10, 20, 50, ... for the 1st, 2nd, 3rd, ... resume of a run; from the 58th on
    // (where the power of ten leaves the 64-bit range) the largest 64-bit value.
    [[nodiscard]] std::int64_t GetRespawnPrice() const;
    void PayResume();
    void ResumeFromDead();
    void StopGame();
    void QuitGame();

    // --- track spawner ---
    void BatchUpdate() override;
    void SpawnTile(float spawnPosition);
    void SpawnEnvironment(float spawnPosition);
    void SpawnCheckPoint(float spawnPosition);
    void SpawnObstacle(float spawnPosition);
    void ClearObstacles();
    void SpawnObstacles();

    // --- configured in the scene ---
    Ref<StateMachine> UIAnimator;
    Ref<RunMusic> audioDriver; // the music, muffled while the run is frozen
    Ref<TextLabel> resumeCountDownText;
    Ref<SceneObject> shipSlotTransform; // carries the "FlyDown" state machine
    Ref<RunShip> ship;

    Ref<SceneObject> TilesParent;
    Ref<SceneObject> EnvironmentsParent;
    Ref<SceneObject> ObstaclesParent;
    TemplateRef Tile;
    TemplateRef CheckPoint;
    std::vector<TemplateRef> Environments;
    std::vector<TemplateRef> ObstaclesBase;
    std::vector<TemplateRef> ObstaclesDual;
    std::vector<TemplateRef> ObstaclesEdge;
    std::vector<TemplateRef> ObstaclesMove;
    std::vector<TemplateRef> ObstaclesRotate;
    std::vector<TemplateRef> ObstaclesMoveRotate;
    TemplateRef SpeedToken;
    TemplateRef CointToken;
    TemplateRef SlowToken;

    // --- state ---
    std::int32_t respawnCouter = 0;
    Ref<SceneObject> lastSpawnedTile;
    Ref<SceneObject> lastSpawnedEnvi;
    Ref<SceneObject> lastSpawnedCkPt;
    Ref<SceneObject> lastSpawnedObst;
    static constexpr float maxSpawnDistance = 50.0f;
    float startCheckpointPosition = 100.0f;

protected:
    void Start() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;

private:
    // The 3-2-1-"GO" countdown, on real time: the run stays frozen until "GO".
    Routine ResumingGame();
    [[nodiscard]] static bool CanResumeFromDead();
    void FireTrigger(std::string_view name);
    void SetFlyDown(bool value);
    void MusicLowPass(bool active);
    void ShowCountdown(const char* text);
};

} // namespace dl
