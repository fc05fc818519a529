#pragma once
// A run that has ended in the dead menu, for the two ways of earning the bonus (a watched ad,
// a share): the run state machine, banked and unbanked run values, the wallet and a temporary
// data folder for the save that stopping the run makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/TempDir.h"

namespace dl::test {

class BonusTest : public ::testing::Test {
protected:
    BonusTest() {
        dl::testing::ResetGlobals();
        files::SetDataFolder(dir.Path());
        flow = &runtime.CreateObject("GameFlow").AddComponent<GameFlow>();
        Variables::Globals::premiumCurrency = 3;
        Variables::Globals::commonCurrency = 500;
        Variables::Globals::highscore = 1520;
    }
    ~BonusTest() override {
        files::SetDataFolder("");
        dl::testing::ResetGlobals();
    }

    // The run ended at zero hull after banking 40 premium and 1200 score; 5 and 70 more were
    // collected after the last checkpoint.
    void EndRunInDeadMenu() {
        GameFlow::Globals::gameIsRunning = true;
        ShipGlobals::runPremium = 40;
        ShipGlobals::runScore = 1200;
        ShipGlobals::tmpPremium = 5;
        ShipGlobals::tmpScore = 70;
        flow->Dead();
        ASSERT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
        (void)SaveSystem::Flush(); // the death's save lands on the writer thread
        std::filesystem::remove(dir.File("data.bin"));
    }
    void ExpectWallet(std::int64_t premium, std::int64_t common) const {
        EXPECT_EQ(Variables::Globals::premiumCurrency, premium);
        EXPECT_EQ(Variables::Globals::commonCurrency, common);
    }
    [[nodiscard]] bool SaveFileExists() const { return files::Exists(dir.File("data.bin")); }

    TempDir dir;
    Runtime runtime;
    HeadlessDriver driver{runtime, 0.1f};
    LogCapture log;
    GameFlow* flow = nullptr;
};

} // namespace dl::test
