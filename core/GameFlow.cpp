// GameFlow's run state: start, pause, resume with its countdown, death, the paid resume and the
// way back to the menu. Every operation first tests its guard on the run flags and silently
// ignores a request made in the wrong state (the table below).
#include "core/GameFlow.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/GameSpeed.h"
#include "core/MenuNames.h"
#include "core/RunMusic.h"
#include "core/RunShip.h"
#include "core/SaveRequest.h"
#include "core/ShipGlobals.h"
#include "core/UIDriverGlobals.h"
#include "core/UpdateManager.h"
#include "core/VariablesGlobals.h"
#include "platform/Application.h"
#include "platform/MixerSnapshot.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"

namespace dl {

namespace {
using Run = GameFlow::Globals;

// The rules of the run: the states in which each operation is accepted. In every other state
// the request is ignored and nothing changes (GameFlowTest walks every cell).
enum class RunOperation { StartGame, PauseGame, ResumeGame, Dead, ResumeFromDead, StopGame };
constexpr int kStates = 5;
// clang-format off
constexpr bool kAccepted[][kStates] = {
    //                   Menu   Playing Paused Dead   Resuming
    /* StartGame      */ {true,  false, false, true,  false}, // the dead menu restarts the run
    /* PauseGame      */ {false, true,  false, false, false},
    // Not from the dead menu: that resume is sold (PayResume), and the countdown would end
    // with the world moving while the run still counts as dead.
    /* ResumeGame     */ {false, false, true,  false, false},
    /* Dead           */ {false, true,  false, false, false},
    /* ResumeFromDead */ {false, false, false, true,  false}, // PayResume's guard too
    /* StopGame       */ {false, false, true,  true,  false},
};
// clang-format on

bool Accepts(RunOperation operation) {
    return kAccepted[static_cast<int>(operation)][static_cast<int>(GameFlow::CurrentRunState())];
}

bool IsPlaying() {
    return GameFlow::CurrentRunState() == RunState::Playing;
}
} // namespace

const char* RunStateName(RunState state) {
    static const char* const kNames[] = {"Menu", "Playing", "Paused", "Dead", "Resuming"};
    return kNames[static_cast<int>(state)];
}

void GameFlow::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::BucketB);
}

void GameFlow::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void GameFlow::OnApplicationFocus(bool hasFocus) {
    // The guard of PauseGame keeps every state but Playing as it is.
    if (!hasFocus)
        PauseGame();
}

void GameFlow::FireTrigger(std::string_view name) {
    if (StateMachine* animator = UIAnimator.Get())
        animator->SetTrigger(name);
}

void GameFlow::SetFlyDown(bool value) {
    if (SceneObject* slot = shipSlotTransform.Get())
        if (auto* machine = slot->GetComponent<StateMachine>())
            machine->SetBool(MenuNames::FlyDown, value);
}

void GameFlow::MusicLowPass(bool active) {
    if (RunMusic* music = audioDriver.Get())
        music->MusicLowPass(active);
}

void GameFlow::ShowCountdown(const char* text) {
    if (TextLabel* label = resumeCountDownText.Get())
        label->SetText(text);
}

void GameFlow::StartGame() {
    if (!Accepts(RunOperation::StartGame))
        return;
    Runtime& rt = Owner().GetRuntime();

    const float b = GameSpeed::Globals::baseSpeed * 15.0f;
    startCheckpointPosition = b < 100.0f ? 100.0f : std::min(b, Run::checkPointSpacing);
    ClearObstacles();
    SpawnObstacles();

    Run::gameIsRunning = true;
    Run::dead = false;
    Run::gameIsPaused = false;
    rt.SetTimeScale(1.0f);
    respawnCouter = 0;
    Run::startTime = static_cast<float>(rt.GameTime());

    using ShipRun = ShipGlobals;
    ShipRun::movement = true;
    ShipRun::shipMoveTarget = 0;
    ShipRun::slowdownCount = 0;
    ShipRun::health = ShipRun::maxHealth;
    ShipRun::shields = ShipRun::maxShield;
    ShipRun::tmpPremium = ShipRun::runPremium = 0;
    ShipRun::tmpScore = ShipRun::runScore = 0;

    ScoreGlobals::combo = ScoreGlobals::comboStart;
    GameSpeed::Globals::speed = GameSpeed::Globals::baseSpeed;

    UIDriverGlobals::healthLerp = 0;
    UIDriverGlobals::shieldLerp = 0;
    UIDriverGlobals::scoreUnsaveLerp = 0;

    FireTrigger(MenuNames::InGame);
    SetFlyDown(true);
}

void GameFlow::PauseGame() {
    if (!Accepts(RunOperation::PauseGame))
        return;
    Owner().GetRuntime().SetTimeScale(0.0f);
    Run::gameIsPaused = true;
    MusicLowPass(true);
    FireTrigger(MenuNames::PauseMenu);
}

void GameFlow::ResumeGame() {
    if (!Accepts(RunOperation::ResumeGame))
        return;
    Run::gameIsResuming = true;
    StartRoutine(ResumingGame());
    FireTrigger(MenuNames::ResumeGame);
}

Routine GameFlow::ResumingGame() {
    const Ref<GameFlow> self(this);
    MusicLowPass(false);
    static const char* const kCounts[] = {"3", "2", "1"};
    for (const char* count : kCounts) {
        ShowCountdown(count);
        co_await WaitRealSeconds{0.5f};
        if (!self)
            co_return;
    }
    ShowCountdown("GO");
    Owner().GetRuntime().SetTimeScale(1.0f);
    Run::gameIsPaused = false;
    Run::gameIsResuming = false;
    co_await WaitRealSeconds{0.5f};
    // Only while the run still plays: a pause, a death or a new countdown in this half second
    // has put up its own screen, and "InGame" would take it away from a frozen run.
    if (self && IsPlaying())
        FireTrigger(MenuNames::InGame);
}

void GameFlow::Dead() {
    if (!Accepts(RunOperation::Dead))
        return;
    Owner().GetRuntime().SetTimeScale(0.0f);
    Run::dead = true;
    Run::gameIsPaused = true;
    FireTrigger(MenuNames::DeadMenu);
    // The purse (tmpScore, tmpPremium) stays: lost if the run is stopped, banked at the next
    // checkpoint if it is resumed.
    SaveRequest::Send(true);
}

std::int64_t GameFlow::GetRespawnPrice() const {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::int32_t r = respawnCouter < 0 ? 0 : respawnCouter;
    const int k = r / 3;
    static constexpr std::int64_t kSteps[] = {1, 2, 5};
    const std::int64_t step = kSteps[r % 3];
    // 1, 2, 5, 10, 20, 50, ...: the power of ten in single precision, truncated, as the prices
    // have always been. From k = 19 on the power leaves the 64-bit range, and the price stays
    // at the largest value instead of wrapping.
    const float power = static_cast<float>(std::pow(10.0, k));
    if (!(power < 9.2233720368547758e18f))
        return kMax;
    const auto whole = static_cast<std::int64_t>(power);
    if (whole > kMax / step)
        return kMax;
    return whole * step;
}

bool GameFlow::CanResumeFromDead() {
    return Accepts(RunOperation::ResumeFromDead);
}

void GameFlow::PayResume() {
    // Only in the dead menu: a second tap on the resume button (or a stray binding) must not
    // take the price again for a resume that cannot happen.
    if (!CanResumeFromDead())
        return;
    const std::int64_t price = GetRespawnPrice();
    if (VariablesGlobals::premiumCurrency < price)
        return;
    VariablesGlobals::premiumCurrency -= price;
    if (respawnCouter < std::numeric_limits<std::int32_t>::max())
        ++respawnCouter;
    ResumeFromDead();
}

void GameFlow::ResumeFromDead() {
    if (!CanResumeFromDead())
        return;
    Run::gameIsResuming = true;
    Run::dead = false;
    ShipGlobals::health = ShipGlobals::maxHealth;
    ShipGlobals::shields = ShipGlobals::maxShield;
    // Hosted here, on real time: the protection runs on through the countdown.
    if (RunShip* player = ship.Get())
        StartRoutine(player->ShipInvincible(3.0f));
    StartRoutine(ResumingGame());
    FireTrigger(MenuNames::ResumeGame);
}

void GameFlow::StopGame() {
    if (!Accepts(RunOperation::StopGame))
        return;
    ClearObstacles();

    Run::gameIsRunning = false;
    Run::dead = false;
    Run::gameIsPaused = false;
    Owner().GetRuntime().SetTimeScale(1.0f);
    respawnCouter = 0;

    using ShipRun = ShipGlobals;
    ShipRun::movement = false;
    ShipRun::shipMoveTarget = 0;
    ShipRun::health = 0;
    ShipRun::shields = 0;
    ShipRun::slowdownCount = 0;
    ShipRun::tmpPremium = ShipRun::runPremium = 0;
    ShipRun::tmpScore = ShipRun::runScore = 0;

    ScoreGlobals::combo = 0;
    GameSpeed::Globals::speed = GameSpeed::Globals::baseSpeed;

    MusicLowPass(false);
    FireTrigger(MenuNames::MainMenu);
    SetFlyDown(false);
    SaveRequest::Send(true);
}

void GameFlow::QuitGame() {
    Application::Quit();
}

} // namespace dl
