// driftlane-save against files the game writes.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/PlayerDataJson.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using test::ReadBytes;
using test::RunProcess;

class SaveTool : public ::testing::Test {
protected:
    void SetUp() override {
        Variables::Globals::Reset();
        SaveSystem::Reset();
        files::SetDataFolder(dir.File("data"));
    }
    void TearDown() override {
        files::SetDataFolder("");
        Variables::Globals::Reset();
    }
    test::ProcessResult Tool(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), test::SiblingProgram("driftlane-save"));
        return RunProcess(args, dir.Path(), input);
    }
    test::TempDir dir;
    LogCapture log;
};

TEST_F(SaveTool, DumpsAndChecksAFileTheGameWrote) {
    Variables::LoadData(); // a new player, saved at once
    Variables::Globals::premiumCurrency = 321;
    Variables::SaveData(false);
    const std::string save = SaveSystem::SavePath();
    PlayerData record;
    ASSERT_EQ(DecodePlayerData(ReadBytes(save), record), DecodeStatus::Ok);

    const auto dump = Tool({"dump", save});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, PlayerDataToJson(record) + "\n");
    EXPECT_NE(dump.out.find("\"premiumCurrency\":321"), std::string::npos);

    const auto check = Tool({"check", save});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("record version 4"), std::string::npos);
}

TEST_F(SaveTool, WriteProducesAFileTheGameLoads) {
    const std::string save = dir.File("data/data.bin");
    files::EnsureFolder(dir.File("data"));
    const auto w = Tool({"write", save},
                        "{\"playerDataVersion\":4,\"saveID\":\"repaired\",\"premiumCurrency\":77,"
                        "\"shipList\":[true,true,false,false],\"graphics\":2}");
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data"}); // no temporary files left
    Variables::LoadData();
    EXPECT_EQ(Variables::Globals::saveID, "repaired");
    EXPECT_EQ(Variables::Globals::premiumCurrency, 77);
    EXPECT_EQ(Variables::Globals::shipList, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(Variables::Globals::graphics, 2);
    EXPECT_FALSE(log.Contains("could not be read"));

    // Dump then write gives back the same bytes.
    const auto dump = Tool({"dump", save});
    const auto before = ReadBytes(save);
    ASSERT_EQ(Tool({"write", save}, dump.out).status, 0);
    EXPECT_EQ(ReadBytes(save), before);
}

TEST_F(SaveTool, RefusesBadInputAndKeepsTheFile) {
    const std::string save = dir.File("save.bin");
    test::WriteBytes(save, EncodePlayerData(PlayerData{}));
    const auto before = ReadBytes(save);
    const auto w = Tool({"write", save}, "{\"premiumCurency\":5}");
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.err.find("unknown member \"premiumCurency\""), std::string::npos) << w.err;
    EXPECT_EQ(ReadBytes(save), before);

    test::WriteBytes(save, {0, 1, 2});
    for (const char* command : {"check", "dump"}) {
        const auto r = Tool({command, save});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("not a readable save"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const auto missing = Tool({"check", dir.File("nothing.bin")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
    EXPECT_EQ(Tool({"frobnicate", save}).status, 2);
    EXPECT_EQ(Tool({}).status, 2);
}

} // namespace
} // namespace dl
