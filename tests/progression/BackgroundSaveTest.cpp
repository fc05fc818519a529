// Saves written on the writer thread: a burst folds into the newest state, writes never go
// backwards, a failed write is followed by a good one, readers in the process see the newest
// request, and the process's exit (or a fork's child) leaves nothing unwritten.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Fixture.h"
#include "support/Process.h"

namespace dl {
namespace {

using G = Variables::Globals;
using test::ProgressionTest;

std::int64_t Utc(std::int64_t ticks) {
    return Timestamp{ticks, Timestamp::Kind::Utc}.ToBinary();
}

// Holds the writer thread at the start of each write until opened, and tells the test when
// the writer has arrived there, so a test knows which requests find a write under way.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void AwaitArrivals(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= n; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    [[nodiscard]] int Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

class BackgroundSaveTest : public ProgressionTest {
protected:
    void SetUp() override {
        ProgressionTest::SetUp();
        Variables::LoadData(); // a new player, saved at once
        ASSERT_TRUE(SaveSystem::Flush());
        log.Clear();
    }
    void TearDown() override {
        gate.Open(); // a failed assertion must not leave the writer held
        ProgressionTest::TearDown();
    }
    // Every write stops at the gate first.
    void HoldWrites() {
        files::SetWriteFaultHook([this](files::WriteStep s) {
            if (s == files::WriteStep::CreateTemp)
                gate.Pass();
            return 0;
        });
    }
    void Save(std::int64_t coins) {
        G::commonCurrency = coins;
        now += 10'000'000;
        Variables::SaveData(false);
    }

    Gate gate;
};

TEST_F(BackgroundSaveTest, RapidSavesFoldIntoOneWriteOfTheNewestValues) {
    HoldWrites();
    Save(1);
    gate.AwaitArrivals(1); // the first write is under way; the rest must wait behind it
    for (int n = 2; n <= 50; ++n)
        Save(n);
    gate.Open();
    const SaveSystem::Outcomes o = SaveSystem::SaveOutcomes(); // waits, as the exit path does
    EXPECT_EQ(o.written, 50 + 1); // the new player's first save counts too
    EXPECT_EQ(o.failed, 0);
    EXPECT_TRUE(o.lastWritten);
    EXPECT_EQ(gate.Arrived(), 2) << "the one under way and one for the 49 behind it";
    const PlayerData d = ReadSave();
    EXPECT_EQ(d.commonCurrency, 50);
    EXPECT_EQ(d.lastLocalSaveTimeBinary, Utc(now));
    EXPECT_EQ(G::lastLocalSaveTime.ToBinary(), Utc(now));
    EXPECT_EQ(SavedEntries(), std::vector<std::string>{"data.bin"});
}

// The writer runs freely while the main thread saves as fast as it can: each file the writer
// puts in place holds a newer state than the one before, and the last holds the last request.
TEST_F(BackgroundSaveTest, WritesNeverPutAnOlderStateAfterANewerOne) {
    std::vector<std::int64_t> landed; // the writer thread's alone until the flush
    files::SetWriteFaultHook([&](files::WriteStep s) {
        if (s == files::WriteStep::SyncFolder) {
            PlayerData d;
            if (DecodePlayerData(test::ReadBytes(SaveFile()), d) == DecodeStatus::Ok)
                landed.push_back(d.commonCurrency);
            else
                landed.push_back(-1);
        }
        return 0;
    });
    constexpr int kSaves = 300;
    for (int n = 1; n <= kSaves; ++n)
        Save(n);
    ASSERT_TRUE(SaveSystem::Flush());
    ASSERT_FALSE(landed.empty());
    for (std::size_t i = 1; i < landed.size(); ++i)
        ASSERT_LT(landed[i - 1], landed[i]) << "write " << i;
    EXPECT_GE(landed.front(), 1);
    EXPECT_EQ(landed.back(), kSaves);
}

// Two saves, the second asked for while the first is being written; either may fail. The file
// holds the newest state that was written, one line per failed write says why, and
// lastLocalSaveTime names the newest save on disk (or what it was before both).
TEST_F(BackgroundSaveTest, AFailedWriteWithAnotherBehindIt) {
    const struct {
        const char* what;
        bool firstFails, secondFails;
        std::int64_t onDisk; // commonCurrency in the file afterwards
        int stampOf;         // 0: the time before both, 1 or 2: that save's
    } rows[] = {
        {"the first fails, the second lands", true, false, 2, 2},
        {"the first lands, the newest fails", false, true, 1, 1},
        {"both fail", true, true, 0, 0},
        {"both land", false, false, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Save(0);
        ASSERT_TRUE(SaveSystem::Flush());
        const std::int64_t stamps[] = {G::lastLocalSaveTime.ToBinary(), Utc(now + 10'000'000),
                                       Utc(now + 20'000'000)};
        SaveSystem::Reset();
        Gate held;
        std::atomic<int> writes{0};
        files::SetWriteFaultHook([&](files::WriteStep s) {
            if (s == files::WriteStep::CreateTemp && writes++ == 0)
                held.Pass();
            const bool fail = writes == 1 ? row.firstFails : row.secondFails;
            return s == files::WriteStep::Write && fail ? ENOSPC : 0;
        });
        log.Clear();
        Save(1);
        held.AwaitArrivals(1);
        Save(2);
        EXPECT_EQ(G::lastLocalSaveTime.ToBinary(), stamps[2]) << "stamped at the request";
        held.Open();

        const bool newestLanded = SaveSystem::Flush();
        EXPECT_EQ(newestLanded, !row.secondFails);
        const SaveSystem::Outcomes o = SaveSystem::SaveOutcomes();
        EXPECT_EQ(o.failed, int{row.firstFails} + int{row.secondFails});
        EXPECT_EQ(o.written + o.failed, 2);
        EXPECT_EQ(writes, 2);
        int lines = 0;
        for (const std::string& line : log.Lines())
            if (line.find("SaveFile NOT written") != std::string::npos) {
                ++lines;
                EXPECT_NE(line.find("No space left"), std::string::npos) << line;
            }
        EXPECT_EQ(lines, int{row.firstFails} + int{row.secondFails});
        EXPECT_EQ(ReadSave().commonCurrency, row.onDisk);
        EXPECT_EQ(G::lastLocalSaveTime.ToBinary(), stamps[row.stampOf]);
        EXPECT_EQ(SavedEntries(), std::vector<std::string>{"data.bin"});
        files::SetWriteFaultHook({});
        now += 20'000'000;
    }
}

// Nothing here flushes: the file functions themselves wait for the write to the same path,
// held at the gate until a helper opens it a little later.
TEST_F(BackgroundSaveTest, ReadersInTheProcessSeeTheNewestRequest) {
    HoldWrites();
    Save(77);
    gate.AwaitArrivals(1);
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(files::ReadWholeFile(dir.File("./data.bin"), bytes), files::ReadResult::Ok);
    opener.join();
    PlayerData d;
    ASSERT_EQ(DecodePlayerData(bytes, d), DecodeStatus::Ok);
    EXPECT_EQ(d.commonCurrency, 77);

    // And the start-up load of a later session in the same process.
    Gate second;
    files::SetWriteFaultHook([&](files::WriteStep s) {
        if (s == files::WriteStep::CreateTemp)
            second.Pass();
        return 0;
    });
    Save(78);
    second.AwaitArrivals(1);
    G::commonCurrency = 0;
    std::thread opener2([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        second.Open();
    });
    Variables::LoadData();
    opener2.join();
    EXPECT_EQ(G::commonCurrency, 78);
}

std::int64_t CoinsIn(const std::string& path) {
    PlayerData d;
    return DecodePlayerData(test::ReadBytes(path), d) == DecodeStatus::Ok ? d.commonCurrency : -1;
}

// A child forked while the parent's writer is held mid-write saves on a writer of its own.
TEST_F(BackgroundSaveTest, AForkedChildSavesOnAWriterOfItsOwn) {
    using namespace std::chrono_literals;
    HoldWrites();
    Save(5);
    gate.AwaitArrivals(1);
    test::TempDir childDir;
    const auto child = test::RunInChild(
        [&] {
            files::SetWriteFaultHook({});
            files::SetDataFolder(childDir.Path());
            Save(6);
            Save(7);
            return SaveSystem::Flush() && CoinsIn(childDir.File("data.bin")) == 7 ? 0 : 1;
        },
        20s);
    EXPECT_FALSE(child.timedOut);
    EXPECT_EQ(child.status, 0);
    gate.Open();
    EXPECT_EQ(ReadSave().commonCurrency, 5); // the parent's own write, untouched by the child
}

// The process's normal exit writes what is still queued (in a child, so the test can exit).
TEST_F(BackgroundSaveTest, TheProcessExitWritesWhatIsStillQueued) {
    using namespace std::chrono_literals;
    test::TempDir childDir;
    const auto child = test::RunInChild(
        [&] {
            // Slow writes, so the newest save is still queued when the exit comes.
            files::SetWriteFaultHook([](files::WriteStep s) {
                if (s == files::WriteStep::CreateTemp)
                    std::this_thread::sleep_for(20ms);
                return 0;
            });
            files::SetDataFolder(childDir.Path());
            Save(6);
            Save(7);
            std::exit(0);
            return 1;
        },
        20s);
    EXPECT_FALSE(child.timedOut);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(CoinsIn(childDir.File("data.bin")), 7);
}

} // namespace
} // namespace dl
