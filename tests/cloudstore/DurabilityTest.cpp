// The store's files: every acknowledged write survives a reopen, a compaction and a process
// killed mid-write; an unfinished last record is dropped; damage anywhere else is a clear
// error that leaves the files alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "cloudstore/JsonTreeStore.h"
#include "cloudstore/WriteAheadLog.h"
#include "support/TempDir.h"

namespace dl::cloudstore {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<JsonTreeStore> OpenOk(const std::string& dir, StoreOptions options = {}) {
    std::optional<StoreError> error;
    auto store = JsonTreeStore::Open(dir, error, options);
    EXPECT_TRUE(store) << (error ? error->message : "");
    return store;
}

void Put(JsonTreeStore& store, const std::string& path, Json value) {
    std::optional<StoreError> error;
    ASSERT_TRUE(store.Set(path, std::move(value), error)) << error->message;
}

// A log record as WriteAheadLog.h lays it out, for building damaged logs by hand.
Bytes Record(std::uint64_t seq, const std::string& path, const std::string& json) {
    std::string payload;
    const auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(payload, static_cast<std::uint32_t>(path.size()));
    payload += path + json;
    std::string header;
    u32(header, static_cast<std::uint32_t>(payload.size()));
    for (int i = 0; i < 8; ++i)
        header.push_back(static_cast<char>(seq >> (8 * i)));
    u32(header, Crc32c(payload));
    u32(header, Crc32c(header));
    const std::string all = header + payload;
    return Bytes(all.begin(), all.end());
}

Bytes LogOf(const std::vector<Bytes>& records) {
    const std::string magic = "DLCSLOG1";
    Bytes out(magic.begin(), magic.end());
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Where the records in a log end: the zeros allocated ahead follow the last one.
std::size_t RecordsEnd(const Bytes& log) {
    std::size_t end = log.size();
    while (end > 0 && log[end - 1] == 0)
        --end;
    return end;
}

TEST(Durability, ReopenHoldsEveryWriteAndItsIndexWorks) {
    TempDir dir;
    Json expected;
    {
        auto store = OpenOk(dir.Path());
        for (int i = 0; i < 20; ++i)
            Put(*store, "leaderboard/u" + std::to_string(i), {{"highscore", i}, {"nick", "n"}});
        Put(*store, "leaderboard/u3", nullptr);
        Put(*store, "leaderboard/u4/highscore", 100);
        Put(*store, "saves/u1", {{"shipList", {true, false}}, {"saveID", "abc"}});
        expected = *store->Get("");
    }
    auto store = OpenOk(dir.Path());
    EXPECT_EQ(store->Get(""), expected);
    EXPECT_EQ(store->RecoveryNote(), "");
    Query top;
    top.orderByChild = "highscore";
    top.limitToLast = 2;
    const auto children = store->Children("leaderboard", top);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].first, "u19");
    EXPECT_EQ(children[1].first, "u4");
}

TEST(Durability, CompactionKeepsEverythingAcrossReopens) {
    TempDir dir;
    StoreOptions small;
    small.compactAfterBytes = 512; // compacts many times over
    {
        auto store = OpenOk(dir.Path(), small);
        for (int i = 0; i < 200; ++i)
            Put(*store, "k/" + std::to_string(i % 50), i);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("snapshot")));
    EXPECT_LT(RecordsEnd(ReadBytes(dir.File("log"))), 2048u);
    {
        auto store = OpenOk(dir.Path(), small);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(store->Get("k/" + std::to_string(i)), 150 + i);
        Put(*store, "k/0", "after");
    }
    auto store = OpenOk(dir.Path());
    EXPECT_EQ(store->Get("k/0"), "after");
    EXPECT_EQ(store->Get("k/49"), 199);
}

TEST(Durability, CrashBetweenSnapshotAndEmptiedLogReplaysNothingTwice) {
    TempDir dir;
    Bytes oldLog;
    {
        auto store = OpenOk(dir.Path());
        Put(*store, "a", Json{{"x", 1}});
        Put(*store, "a/y", 2);
        Put(*store, "a", Json{{"z", 3}}); // replaying the first two again would be harmless...
        Put(*store, "a/z", nullptr);      // ...but not before this delete
        oldLog = ReadBytes(dir.File("log"));
        std::optional<StoreError> error;
        ASSERT_TRUE(store->Compact(error));
    }
    // As if the process died after the snapshot was renamed but before the log was emptied:
    // the old records (all held by the snapshot) are back, followed by nothing.
    WriteBytes(dir.File("log"), oldLog);
    {
        auto store = OpenOk(dir.Path());
        EXPECT_FALSE(store->Get("")) << store->Dump("").value_or("");
        Put(*store, "c", 2);
    }
    auto store = OpenOk(dir.Path());
    EXPECT_FALSE(store->Get("a"));
    EXPECT_EQ(store->Get("c"), 2);
}

TEST(Durability, UnfinishedLastRecordIsDroppedAndTheLogStaysUsable) {
    // `at`: where the last record starts; `end`: where it ends.
    const auto zero = [](Bytes& b, std::size_t from, std::size_t to) {
        std::fill(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to), 0);
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&, std::size_t, std::size_t)> damage;
    };
    const Case cases[] = {
        {"payload cut short",
         [&](Bytes& b, std::size_t, std::size_t end) { zero(b, end - 3, end); }},
        {"payload cut short at the file's end",
         [](Bytes& b, std::size_t, std::size_t end) { b.resize(end - 3); }},
        {"header cut short",
         [&](Bytes& b, std::size_t at, std::size_t end) { zero(b, at + 7, end); }},
        {"header cut short at the file's end",
         [](Bytes& b, std::size_t at, std::size_t) { b.resize(at + 7); }},
        {"last payload damaged",
         [](Bytes& b, std::size_t, std::size_t end) { b[end - 2] ^= 0x40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::size_t lastAt = 0;
        {
            auto store = OpenOk(dir.Path());
            Put(*store, "one", 1);
            Put(*store, "two", 2);
            lastAt = RecordsEnd(ReadBytes(dir.File("log")));
            Put(*store, "three", Json{{"v", 3}});
        }
        Bytes log = ReadBytes(dir.File("log"));
        c.damage(log, lastAt, RecordsEnd(log));
        WriteBytes(dir.File("log"), log);
        {
            auto store = OpenOk(dir.Path());
            ASSERT_TRUE(store);
            EXPECT_EQ(store->Get("one"), 1);
            EXPECT_EQ(store->Get("two"), 2);
            EXPECT_FALSE(store->Get("three"));
            EXPECT_NE(store->RecoveryNote().find("unfinished write"), std::string::npos)
                << store->RecoveryNote();
            Put(*store, "four", 4); // written after the repaired end, not after the garbage
        }
        auto store = OpenOk(dir.Path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Get("four"), 4);
        EXPECT_EQ(store->RecoveryNote(), "");
    }
}

TEST(Durability, DamageBeforeTheEndIsAClearErrorAndTouchesNothing) {
    // A snapshot holding "kept" (write 1) and a log holding "later" (write 2).
    const auto snapshotThenLog = [](const TempDir& d) {
        auto store = OpenOk(d.Path());
        Put(*store, "kept", 1);
        std::optional<StoreError> error;
        EXPECT_TRUE(store->Compact(error));
        Put(*store, "later", 2);
    };
    const auto damageSnapshot = [](const TempDir& d, bool cut) {
        auto bytes = ReadBytes(d.File("snapshot"));
        if (cut)
            bytes.resize(bytes.size() - 1);
        else
            bytes.back() ^= 0x01;
        WriteBytes(d.File("snapshot"), bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        const char* mentions;
    };
    const Case cases[] = {
        {"first of two records damaged",
         [](const TempDir& d) {
             auto first = Record(1, "a", "1");
             first[first.size() - 1] = '2';
             WriteBytes(d.File("log"), LogOf({first, Record(2, "b", "2")}));
         },
         "checksum"},
        {"header damaged with data after it",
         [](const TempDir& d) {
             auto first = Record(1, "a", "1");
             first[0] ^= 1;
             WriteBytes(d.File("log"), LogOf({first, Record(2, "b", "2")}));
         },
         "header"},
        {"a write missing in the middle",
         [](const TempDir& d) {
             WriteBytes(d.File("log"), LogOf({Record(1, "a", "1"), Record(3, "b", "2")}));
         },
         "missing"},
        {"not a log", [](const TempDir& d) { WriteBytes(d.File("log"), Bytes(64, 'x')); },
         "not a store log"},
        {"record that is not JSON",
         [](const TempDir& d) {
             WriteBytes(d.File("log"), LogOf({Record(1, "a", "{oops"), Record(2, "b", "1")}));
         },
         "JSON"},
        {"record nested too deep",
         [](const TempDir& d) {
             WriteBytes(
                 d.File("log"),
                 LogOf({Record(1, "a", std::string(100000, '[') + std::string(100000, ']'))}));
         },
         "deeper"},
        {"record with a bad path",
         [](const TempDir& d) { WriteBytes(d.File("log"), LogOf({Record(1, "a/../b", "1")})); },
         "path"},
        {"snapshot damaged",
         [&](const TempDir& d) {
             snapshotThenLog(d);
             damageSnapshot(d, false);
         },
         "snapshot"},
        {"snapshot cut short",
         [&](const TempDir& d) {
             snapshotThenLog(d);
             damageSnapshot(d, true);
         },
         "snapshot"},
        // Found by the store fuzz target: a snapshot numbered at the top let the next write
        // wrap to number 0, which the next open skipped as already in the snapshot.
        {"snapshot numbered at the end",
         [&](const TempDir& d) {
             snapshotThenLog(d);
             std::filesystem::remove(d.File("log"));
             auto bytes = ReadBytes(d.File("snapshot"));
             std::fill(bytes.begin() + 8, bytes.begin() + 16, 0xff);
             WriteBytes(d.File("snapshot"), bytes);
         },
         "sequence numbers are at their end"},
        {"snapshot gone under a later log",
         [&](const TempDir& d) {
             snapshotThenLog(d);
             std::filesystem::remove(d.File("snapshot"));
         },
         "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        const Bytes logBefore = ReadBytes(dir.File("log"));
        const Bytes snapBefore = ReadBytes(dir.File("snapshot"));
        std::optional<StoreError> error;
        const auto store = JsonTreeStore::Open(dir.Path(), error);
        EXPECT_FALSE(store);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find(c.mentions), std::string::npos) << error->message;
        EXPECT_EQ(ReadBytes(dir.File("log")), logBefore);
        EXPECT_EQ(ReadBytes(dir.File("snapshot")), snapBefore);
    }
}

TEST(Durability, OneProcessAtATime) {
    TempDir dir;
    auto first = OpenOk(dir.Path());
    std::optional<StoreError> error;
    EXPECT_FALSE(JsonTreeStore::Open(dir.Path(), error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("in use"), std::string::npos);
    first.reset();
    EXPECT_TRUE(OpenOk(dir.Path()));
}

// A child process writes as fast as it can and reports each acknowledged write through a
// pipe; it is killed with SIGKILL in the middle of that. Every write it reported is there.
TEST(Durability, ProcessKilledMidWriteKeepsEveryAcknowledgedWrite) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        std::optional<StoreError> error;
        StoreOptions options;
        options.compactAfterBytes = 64 << 10; // compactions happen under the kill too
        auto store = JsonTreeStore::Open(dir.Path(), error, options);
        if (!store)
            ::_exit(2);
        for (std::uint32_t i = 0;; ++i) {
            const Json value = {{"i", i}, {"pad", std::string(100 + i % 300, 'p')}};
            if (!store->Set("acks/k" + std::to_string(i % 5000), value, error))
                ::_exit(3);
            if (::write(fds[1], &i, sizeof i) != sizeof i)
                ::_exit(4);
        }
    }
    ::close(fds[1]);
    std::vector<std::uint32_t> acked;
    std::uint32_t i = 0;
    while (acked.size() < 1000 && ::read(fds[0], &i, sizeof i) == sizeof i)
        acked.push_back(i);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    while (::read(fds[0], &i, sizeof i) == sizeof i) // reported before the kill landed
        acked.push_back(i);
    ::close(fds[0]);
    ASSERT_GE(acked.size(), 1000u);

    auto store = OpenOk(dir.Path());
    ASSERT_TRUE(store);
    std::map<std::string, std::uint32_t> latest;
    for (const auto a : acked)
        latest["acks/k" + std::to_string(a % 5000)] = a;
    for (const auto& [path, a] : latest) {
        const auto value = store->Get(path);
        ASSERT_TRUE(value) << path;
        // The last acknowledged write, or one the child made after it and did not report yet.
        EXPECT_GE((*value)["i"].get<std::uint32_t>(), a) << path;
        EXPECT_EQ((*value)["i"].get<std::uint32_t>() % 5000, a % 5000);
    }
}

} // namespace
} // namespace dl::cloudstore
