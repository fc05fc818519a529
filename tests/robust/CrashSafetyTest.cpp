// Saves under fire: a child process saves again and again and is killed with SIGKILL at random
// moments; after every kill the file holds the last acknowledged (flushed) values or newer ones
// the writer thread had taken up, never a torn mix and never older ones. A write that fails (the
// file-size limit, a full file system) keeps the previous file and says why in one line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cloudstore/JsonTreeStore.h"
#include "common/ResetAll.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/TempDir.h"

namespace dl {
namespace {

constexpr int kKills = 200;
constexpr std::int64_t kFlushEvery = 4;

// The values of save number n: two members that must always agree.
void SetState(std::int64_t n) {
    Variables::Globals::commonCurrency = n;
    Variables::Globals::highscore = 3 * n + 1;
}

std::optional<std::int64_t> SavedNumber(const std::string& path) {
    std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    PlayerData d;
    if (DecodePlayerData(bytes, d) != DecodeStatus::Ok || d.highscore != 3 * d.commonCurrency + 1)
        return std::nullopt;
    return d.commonCurrency;
}

// Makes every temporary in `folder` look old, as the next start will find them after a crash
// long ago (the game leaves young ones alone: another process may be writing them).
int AgeTemporaries(const std::string& folder) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp") == std::string::npos)
            continue;
        ++count;
        const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, e.path().c_str(), old, 0);
    }
    return count;
}

// Runs `work` in a child that writes one 8-byte number to `ack` per acknowledged write, kills
// it after a random delay, and returns the last number it acknowledged (-1: none).
template <class Work> std::int64_t RunAndKill(std::mt19937& random, Work work) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    // Let it make at least one write, then strike within the next few.
    std::int64_t last = -1, n = 0;
    if (::read(fds[0], &n, sizeof n) == sizeof n)
        last = n;
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (::read(fds[0], &n, sizeof n) == sizeof n)
        last = n;
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    return last;
}

void Ack(int fd, std::int64_t n) {
    if (::write(fd, &n, sizeof n) != sizeof n)
        ::_exit(3);
}

TEST(CrashSafety, ASaveKilledAtAnyMomentLeavesThePreviousOrTheNewValues) {
    testing::ResetAll();
    test::TempDir dir;
    LogCapture quiet;
    files::SetDataFolder(dir.Path());
    const std::string path = SaveSystem::SavePath();
    std::mt19937 random(15);
    std::int64_t onDisk = -1;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::int64_t acked = RunAndKill(random, [&](int ack) {
            // A fresh start: the load clears what earlier kills left behind.
            (void)SaveSystem::LoadData();
            // Requests come faster than the writer thread can fsync; every kFlushEvery-th one
            // waits for the disk and is acknowledged.
            for (std::int64_t n = onDisk + 1;; ++n) {
                SetState(n);
                if (!SaveSystem::SaveData(nullptr))
                    ::_exit(2);
                if (n % kFlushEvery != 0)
                    continue;
                if (!SaveSystem::Flush())
                    ::_exit(2);
                Ack(ack, n);
            }
        });
        ASSERT_GE(acked, 0) << "kill " << kill;
        const auto saved = SavedNumber(path);
        ASSERT_TRUE(saved) << "kill " << kill << ": the save does not decode whole";
        // The acknowledged save, or a newer request the writer had taken up when the kill came;
        // never an older one.
        ASSERT_TRUE(*saved >= acked && *saved <= acked + kFlushEvery)
            << *saved << " after ack " << acked;
        ASSERT_LE(AgeTemporaries(dir.Path()), 1) << "kill " << kill;
        onDisk = *saved;
    }
    (void)SaveSystem::LoadData();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.bin"});
    files::SetDataFolder("");
    testing::ResetAll();
}

TEST(CrashSafety, TheCloudStoreKilledAtAnyMomentKeepsEveryAcknowledgedWrite) {
    test::TempDir dir;
    const cloudstore::StoreOptions options{.syncEachWrite = true, .compactAfterBytes = 4096};
    std::mt19937 random(16);
    std::int64_t onDisk = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::int64_t acked = RunAndKill(random, [&](int ack) {
            std::optional<cloudstore::StoreError> error;
            auto store = cloudstore::JsonTreeStore::Open(dir.Path(), error, options);
            if (!store)
                ::_exit(2);
            for (std::int64_t n = onDisk + 1;; ++n) {
                // Two paths per write number, so a torn pair would show.
                if (!store->Set("board/a", n, error) || !store->Set("board/b", n, error))
                    ::_exit(2);
                Ack(ack, n);
            }
        });
        ASSERT_GE(acked, 1) << "kill " << kill;
        std::optional<cloudstore::StoreError> error;
        auto store = cloudstore::JsonTreeStore::Open(dir.Path(), error, options);
        ASSERT_TRUE(store) << (error ? error->message : "");
        const auto a = store->Get("board/a"), b = store->Get("board/b");
        ASSERT_TRUE(a && b);
        const std::int64_t va = a->get<std::int64_t>(), vb = b->get<std::int64_t>();
        // b is written after a: it lags by at most the write that was cut.
        ASSERT_TRUE(vb == acked || vb == acked + 1) << vb << " after ack " << acked;
        ASSERT_TRUE(va == vb || va == vb + 1) << va << " beside " << vb;
        onDisk = va;
        store.reset();
        for (const std::string& name : dir.Entries())
            ASSERT_TRUE(name == "lock" || name == "log" || name == "snapshot" ||
                        (name.rfind("log.", 0) == 0 && name.size() == 12 &&
                         name.find_first_not_of("0123456789", 4) == std::string::npos))
                << name;
    }
}

// One save under the failure, then the same state saved again once the failure is gone.
void ExpectFailedSaveKeepsThePrevious(const std::string& path, const LogCapture& log,
                                      std::size_t linesBefore, const char* cause) {
    EXPECT_EQ(SavedNumber(path), 1);
    ASSERT_EQ(log.Lines().size(), linesBefore + 1);
    const std::string& line = log.Lines().back();
    EXPECT_NE(line.find("SaveFile NOT written"), std::string::npos) << line;
    EXPECT_NE(line.find(cause), std::string::npos) << line;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(CrashSafety, AWritePastTheFileSizeLimitKeepsThePreviousSave) {
    testing::ResetAll();
    test::TempDir dir;
    LogCapture log;
    files::SetDataFolder(dir.Path());
    const std::string path = SaveSystem::SavePath();
    SetState(1);
    ASSERT_TRUE(SaveSystem::SaveData(nullptr) && SaveSystem::Flush());

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of the process
    rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    SetState(2);
    const std::size_t lines = log.Lines().size();
    // The limit holds for the writer thread as for every other; wait for it under the limit.
    const bool written = SaveSystem::SaveData(nullptr) && SaveSystem::Flush();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    ExpectFailedSaveKeepsThePrevious(path, log, lines, "File too large");
    // The game goes on: the next save, with room again, lands.
    EXPECT_TRUE(SaveSystem::SaveData(nullptr) && SaveSystem::Flush());
    EXPECT_EQ(SavedNumber(path), 2);
    files::SetDataFolder("");
    testing::ResetAll();
}

TEST(CrashSafety, AFullFileSystemKeepsThePreviousSave) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    test::TempDir dir;
    const std::string mount = dir.File("small");
    std::filesystem::create_directory(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    testing::ResetAll();
    {
        LogCapture log;
        files::SetDataFolder(mount);
        const std::string path = SaveSystem::SavePath();
        SetState(1);
        ASSERT_TRUE(SaveSystem::SaveData(nullptr) && SaveSystem::Flush());
        {
            // Fill every block that is left.
            FILE* filler = std::fopen((mount + "/filler").c_str(), "wb");
            ASSERT_NE(filler, nullptr);
            const std::string block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
        SetState(2);
        const std::size_t lines = log.Lines().size();
        EXPECT_FALSE(SaveSystem::SaveData(nullptr) && SaveSystem::Flush());
        ExpectFailedSaveKeepsThePrevious(path, log, lines, "No space left");
        std::filesystem::remove(mount + "/filler");
        EXPECT_TRUE(SaveSystem::SaveData(nullptr) && SaveSystem::Flush());
        EXPECT_EQ(SavedNumber(path), 2);
        files::SetDataFolder("");
    }
    ::umount2(mount.c_str(), MNT_DETACH);
    testing::ResetAll();
}

} // namespace
} // namespace dl
