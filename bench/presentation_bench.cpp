// One display refresh (bucket A) with every label and bar of the in-run block live (arg 0), and
// with the dead menu's block as well (arg 1): the time it takes and the heap allocations it
// makes once the labels have grown to their usual length.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/AllocCounter.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "core/UpdateManager.h"
#include "platform/Button.h"
#include "platform/HeadlessDriver.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "presentation/NumberFormat.h"
#include "presentation/UIDriver.h"
#include "progression/Variables.h"

namespace {

using namespace dl;

// Each value is a fixed base plus a small remainder of i, so consecutive refreshes get different
// numbers while the currencies and scores keep their digit count: premiumCurrency runs from 100000
// to 100999.
void SetRunValues(int i) {
    Variables::Globals::premiumCurrency = 100000 + i % 1000;
    Variables::Globals::commonCurrency = 9000000 + i % 1000;
    ShipGlobals::runScore = 50000 + i % 1000;
    ShipGlobals::tmpScore = 1000 + i % 1000;
    ShipGlobals::runPremium = 100 + i % 10;
    ShipGlobals::tmpPremium = 10 + i % 10;
    // Stays between 0.5 and 9.5, below the maxHealth of 10 set by the benchmark; shields likewise
    // end at 49, below 50.
    ShipGlobals::health = static_cast<float>(i % 10) + 0.5f;
    ShipGlobals::shields = static_cast<float>(i % 50);
    ScoreGlobals::combo = 1.0f + static_cast<float>(i % 9) * 0.1f;
    // Runs from 8.0 to 16.9, so the text moves between one and two digits before the point.
    GameSpeed::Globals::smoothedSpeed = 8.0f + static_cast<float>(i % 90) * 0.1f;
}

void UIDriverRefresh(benchmark::State& state) {
    UpdateManager::Reset();
    NumberFormat::SetDecimalSeparator('.');
    Runtime rt;
    HeadlessDriver frames(rt);
    // Declared outside the block because the timed loop calls it after construction has ended.
    UIDriver* ui = nullptr;
    {
        // The scope closes before the first Step, so every label, bar and button pointer is
        // already set when Start runs.
        Runtime::Construction build(rt);
        SceneObject& canvas = rt.CreateObject("Canvas");
        ui = &canvas.AddComponent<UIDriver>();
        for (auto* field :
             {&ui->premiumText, &ui->commonText, &ui->comboTextDead, &ui->commonTextDead,
              &ui->premiumTextDead, &ui->commonUnsaveTextDead, &ui->premiumUnsaveTextDead,
              &ui->resumePriceTextDead, &ui->premiumIGText, &ui->premiumUnsaveIGText,
              &ui->commonIGText, &ui->commonUnsaveIGText, &ui->comboText, &ui->speedText,
              &ui->healthText, &ui->shieldsText, &ui->slowText})
            *field = &rt.CreateObject("Label", &canvas).AddComponent<TextLabel>();
        ui->healtBar = &rt.CreateObject("HealthBar", &canvas).AddComponent<Slider>();
        ui->shieldsBar = &rt.CreateObject("ShieldBar", &canvas).AddComponent<Slider>();
        ui->healtBar->SetMaxValue(200);
        ui->shieldsBar->SetMaxValue(400);
        ui->resumeButtonDead = &rt.CreateObject("Resume", &canvas).AddComponent<Button>();
        ui->gameFlow = &rt.CreateObject("GameFlow").AddComponent<GameFlow>();
    }
    frames.Step(); // Start: registered in bucket A
    GameFlow::Globals::gameIsRunning = true;
    GameFlow::Globals::dead = state.range(0) == 1;
    ShipGlobals::maxHealth = 10;
    ShipGlobals::maxShield = 50;
    int i = 0;
    // A hundred passes take i through every remainder of 9, 10, 50 and 90, so the shortest and
    // longest values of those fields have been shown before counting begins.
    for (; i < 100; ++i) { // the labels grow to their usual length
        SetRunValues(i);
        // BatchUpdate is called directly here, with no frame step in between, so the bucket's
        // elapsed time is set by hand.
        UpdateManager::TimeA = 1.0f / 30.0f;
        ui->BatchUpdate();
    }
    // Opened after the warm-up, so the labels' early growth is left out of the count.
    bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        SetRunValues(++i);
        UpdateManager::TimeA = 1.0f / 30.0f;
        ui->BatchUpdate();
        benchmark::ClobberMemory();
    }
    state.counters["allocs/refresh"] = allocs.PerIteration(state);
    // These globals outlive the function, and the run with the other argument must not inherit
    // them.
    GameFlow::Globals::Reset();
    UpdateManager::Reset();
}
BENCHMARK(UIDriverRefresh)->Arg(0)->Arg(1);

} // namespace
