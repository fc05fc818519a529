// driftlane-save against files the game writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/PlayerDataJson.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/PeerRecord.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using test::ReadBytes;
using test::RunProcess;
using namespace std::chrono_literals;

// The committed sample saves (tests/savetool/samples), as the game and its .NET peer write them.
std::vector<std::string> SampleSaves() {
    std::vector<std::string> paths;
    const auto dir = std::filesystem::path(__FILE__).parent_path() / "samples";
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".bin")
            paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// True when `text` holds a byte a terminal would act on (other than the line ends).
bool HasControlBytes(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return true;
    return false;
}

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
    // A hung tool fails the test instead of blocking it.
    test::ProcessResult Tool(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), test::SiblingProgram("driftlane-save"));
        auto r = RunProcess(args, dir.Path(), input, 20s);
        EXPECT_FALSE(r.timedOut) << "driftlane-save did not finish";
        return r;
    }
    test::TempDir dir;
    LogCapture log;
};

TEST_F(SaveTool, DumpsAndChecksAFileTheGameWrote) {
    Variables::LoadData(); // a new player, saved at once
    Variables::Globals::premiumCurrency = 321;
    Variables::SaveData(false);
    ASSERT_TRUE(SaveSystem::Flush());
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

TEST_F(SaveTool, DumpThenWriteGivesEverySampleBackByteForByte) {
    const auto samples = SampleSaves();
    ASSERT_GE(samples.size(), 4u);
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const auto dump = Tool({"dump", sample});
        ASSERT_EQ(dump.status, 0) << dump.err;
        const std::string copy = dir.File("copy.bin");
        const auto w = Tool({"write", copy}, dump.out);
        ASSERT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(ReadBytes(copy), ReadBytes(sample));
        EXPECT_EQ(Tool({"check", sample}).status, 0);
    }
    // One of them is exactly the .NET peer's full case, so the samples are .NET's bytes too.
    const auto full = std::filesystem::path(__FILE__).parent_path() / "samples" / "full.bin";
    EXPECT_EQ(ReadBytes(full.string()), EncodePlayerData(test::PeerRecord()));
}

// A save id that is not UTF-8 used to be written, and dumped lossily, so a dump did not write
// the same file back. Writing refuses it; dumping says the dump is not exact.
TEST_F(SaveTool, ASaveIdThatIsNotUtf8IsRefusedOrReported) {
    const std::string save = dir.File("save.bin");
    test::WriteBytes(save, EncodePlayerData(PlayerData{}));
    const auto before = ReadBytes(save);
    for (const char* id : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        const auto w = Tool({"write", save}, std::string("{\"saveID\":\"") + id + "\"}");
        EXPECT_EQ(w.status, 1) << id;
        EXPECT_NE(w.err.find("UTF-8"), std::string::npos) << w.err;
        EXPECT_FALSE(HasControlBytes(w.err)) << w.err;
    }
    EXPECT_EQ(ReadBytes(save), before);

    PlayerData stray;
    stray.saveID = "id\xff\x1b[2J";
    test::WriteBytes(save, EncodePlayerData(stray));
    const auto dump = Tool({"dump", save});
    EXPECT_EQ(dump.status, 3);
    EXPECT_NE(dump.err.find("not UTF-8"), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find("id\\xff\\x1b[2J"), std::string::npos) << dump.err;
    EXPECT_FALSE(HasControlBytes(dump.err + dump.out));
}

// A save check accepted could hold levels that break the game; check now says so (exit 3) and
// write refuses them.
TEST_F(SaveTool, CheckReportsLevelsTheGameClampsAndWriteRefusesThem) {
    PlayerData d = test::PeerRecord();
    d.baseSpeed = 16711681;
    d.shieldCap = -1;
    const std::string save = dir.File("save.bin");
    test::WriteBytes(save, EncodePlayerData(d));
    const auto check = Tool({"check", save});
    EXPECT_EQ(check.status, 3);
    EXPECT_NE(check.out.find("baseSpeed 16711681 (loaded as 100)"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("shieldCap -1 (loaded as 0)"), std::string::npos) << check.out;

    const auto dump = Tool({"dump", save});
    EXPECT_EQ(dump.status, 0) << "the dump shows the file as it is";
    const auto w = Tool({"write", dir.File("other.bin")}, dump.out);
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.err.find("baseSpeed 16711681"), std::string::npos) << w.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.bin")));
}

// Bytes from a crafted file (a class name with terminal controls) reach the terminal escaped.
TEST_F(SaveTool, ControlBytesFromTheFileAreEscaped) {
    std::vector<std::uint8_t> bytes = EncodePlayerData(test::PeerRecord());
    const std::string name = "PlayerData";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const std::string evil = "\x1b]0;\x07\x9b";
    std::copy(evil.begin(), evil.end(), at + 2); // keeps the length: "Pl" + 5 bytes + "ata"
    test::WriteBytes(dir.File("evil.bin"), bytes);
    for (const char* command : {"check", "dump"}) {
        const auto r = Tool({command, dir.File("evil.bin")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\\x1b]0;\\x07\\x9b"), std::string::npos) << r.err;
        EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
    }
}

// A FIFO in place of the file used to hang check (a blocking open); a folder or a device was
// reported with a stale errno. Each is refused at once, named for what it is.
TEST_F(SaveTool, NonRegularFilesAreRefusedAtOnceWithTheRealReason) {
    ASSERT_EQ(::mkfifo(dir.File("fifo.bin").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.bin"));
    std::filesystem::create_symlink("/dev/null", dir.File("device.bin"));
    const struct {
        const char* file;
        const char* reason;
    } rows[] = {
        {"fifo.bin", "is a FIFO"},
        {"folder.bin", "is a directory"},
        {"device.bin", "is a character device"},
    };
    for (const auto& row : rows)
        for (const char* command : {"check", "dump"}) {
            SCOPED_TRACE(std::string(command) + " " + row.file);
            const auto r = Tool({command, dir.File(row.file)});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("ioctl"), std::string::npos) << r.err;
        }
}

} // namespace
} // namespace dl
