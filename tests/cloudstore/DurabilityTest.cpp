// The store's files: every acknowledged write survives a reopen, a compaction and a process
// killed mid-write; an unfinished last record is dropped; damage anywhere else is a clear
// error that leaves the files alone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cloudstore/JsonTreeStore.h"
#include "cloudstore/WriteAheadLog.h"
#include "support/StoreHelpers.h"
#include "support/TempDir.h"

namespace dl::cloudstore {
namespace {

using test::OpenOk;
using test::Put;

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// A log record as WriteAheadLog.h lays it out, for building damaged logs by hand; `continues`
// marks it as continuing the group of the record before it.
Bytes Record(std::uint64_t seq, const std::string& path, const std::string& json,
             bool continues = false) {
    std::string payload;
    const auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(payload, static_cast<std::uint32_t>(path.size()));
    payload += path + json;
    std::string header;
    u32(header, static_cast<std::uint32_t>(payload.size()));
    const std::uint64_t field = seq | (continues ? 1ull << 63 : 0);
    for (int i = 0; i < 8; ++i)
        header.push_back(static_cast<char>(field >> (8 * i)));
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
    // The records left in the log's segments.
    const auto logged = [](const TempDir& d) {
        std::size_t bytes = 0;
        for (const auto& name : d.Entries())
            if (name.rfind("log", 0) == 0 && name != "lock")
                bytes += RecordsEnd(ReadBytes(d.File(name)));
        return bytes;
    };
    // The same writes never compacted, for the whole log (about 6 KB).
    TempDir whole;
    {
        StoreOptions never;
        never.compactAfterBytes = std::uint64_t{1} << 40;
        auto store = OpenOk(whole.Path(), never);
        for (int i = 0; i < 200; ++i)
            Put(*store, "k/" + std::to_string(i % 50), i);
    }
    // Compactions left a part of it (how much depends on how far the last one got before the
    // close, which the machine's load decides).
    EXPECT_LT(logged(dir), logged(whole));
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

// A crash during the sync of the last group (several writers' records, none acknowledged)
// leaves any of its pages on disk: it is kept up to its first damaged record, whatever of it
// follows that.
TEST(Durability, LastGroupCutAnywhereIsDroppedFromItsFirstDamage) {
    const Bytes kept = Record(1, "kept", "1");
    struct Case {
        const char* name;
        std::vector<Bytes> group; // the last group, records 2 to 5
        std::vector<std::string> held;
    };
    const auto zeroed = [](Bytes b) {
        std::fill(b.begin(), b.end(), 0);
        return b;
    };
    const auto flipped = [](Bytes b) {
        b.back() ^= 0x01;
        return b;
    };
    const Bytes r2 = Record(2, "two", "2"), r3 = Record(3, "three", "3", true),
                r4 = Record(4, "four", "4", true), r5 = Record(5, "five", "5", true);
    const Case cases[] = {
        {"its first page missing", {zeroed(r2), zeroed(r3), r4, r5}, {"kept"}},
        {"a page in the middle missing", {r2, zeroed(r3), r4, r5}, {"kept", "two"}},
        {"a record in the middle torn", {r2, r3, flipped(r4), r5}, {"kept", "two", "three"}},
        {"its first record torn", {flipped(r2), r3, r4, r5}, {"kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<Bytes> records{kept};
        records.insert(records.end(), c.group.begin(), c.group.end());
        WriteBytes(dir.File("log"), LogOf(records));
        {
            auto store = OpenOk(dir.Path());
            ASSERT_TRUE(store);
            for (const char* path : {"kept", "two", "three", "four", "five"}) {
                const bool held = std::find(c.held.begin(), c.held.end(), path) != c.held.end();
                EXPECT_EQ(store->Get(path).has_value(), held) << path;
            }
            EXPECT_NE(store->RecoveryNote().find("unfinished write"), std::string::npos);
            Put(*store, "after", 6);
        }
        auto store = OpenOk(dir.Path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Get("after"), 6);
        EXPECT_EQ(store->RecoveryNote(), "");
    }
}

// The last group cut short in the last segment that holds writes, with a segment made ahead
// (empty) after it: dropped, and the empty one goes.
TEST(Durability, LastGroupCutInALaterSegmentIsDropped) {
    TempDir dir;
    WriteBytes(dir.File("log"), LogOf({Record(1, "one", "1")}));
    auto torn = Record(3, "three", "3", true);
    torn.back() ^= 0x01;
    WriteBytes(dir.File("log.00000001"), LogOf({Record(2, "two", "2"), torn}));
    Bytes ahead = LogOf({});
    ahead.resize(64 << 10, 0);
    WriteBytes(dir.File("log.00000002"), ahead);
    {
        auto store = OpenOk(dir.Path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Get("one"), 1);
        EXPECT_EQ(store->Get("two"), 2);
        EXPECT_FALSE(store->Get("three"));
        EXPECT_NE(store->RecoveryNote().find("unfinished write"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.File("log.00000002")));
        Put(*store, "four", 4);
    }
    auto store = OpenOk(dir.Path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Get("four"), 4);
    EXPECT_EQ(store->Get("two"), 2);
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
        {"damaged group followed by a later group",
         [](const TempDir& d) {
             auto second = Record(2, "b", "2", true);
             second[second.size() - 1] = '3';
             WriteBytes(d.File("log"),
                        LogOf({Record(1, "a", "1"), second, Record(3, "c", "3", true),
                               Record(4, "d", "4"), Record(5, "e", "5", true)}));
         },
         "checksum"},
        // The log in segments: only the last may end cut short.
        {"a segment cut short with later writes in the next",
         [](const TempDir& d) {
             auto second = Record(2, "b", "2");
             second[second.size() - 1] = '3';
             WriteBytes(d.File("log"), LogOf({Record(1, "a", "1"), second}));
             WriteBytes(d.File("log.00000001"), LogOf({Record(3, "c", "3")}));
         },
         "holds later writes"},
        {"a write missing between segments",
         [](const TempDir& d) {
             WriteBytes(d.File("log"), LogOf({Record(1, "a", "1")}));
             WriteBytes(d.File("log.00000001"), LogOf({Record(3, "c", "3")}));
         },
         "missing"},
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

// The records' checksum is CRC-32C, whichever way it is computed: the standard check values,
// so logs written before keep reading.
TEST(Durability, ChecksumIsCrc32c) {
    EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
    EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
    EXPECT_EQ(Crc32c(std::string(32, '\xff')), 0x62A8AB43u);
    EXPECT_EQ(Crc32c("6789", Crc32c("12345")), 0xE3069283u); // continued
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

// A child process writes as fast as it can from `threads` threads (their writes share syncs)
// and reports each acknowledged write through a pipe; it is killed with SIGKILL in the middle
// of that. Every write it reported is there. `handedOver`: each thread keeps up to 16 writes
// handed over (SetLater) at once instead, reported from their answers.
void KillMidWriteKeepsEveryAcknowledgedWrite(std::uint32_t threads, bool handedOver) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct Ack {
        std::uint32_t thread, i;
    };
    const auto pathOf = [](const Ack& a) {
        return "acks/t" + std::to_string(a.thread) + "/k" + std::to_string(a.i % 1000);
    };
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
        std::vector<std::thread> writers;
        const auto report = [&](const Ack& ack) {
            if (::write(fds[1], &ack, sizeof ack) != sizeof ack) // atomic in a pipe
                ::_exit(4);
        };
        for (std::uint32_t t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                std::optional<StoreError> writeError;
                std::mutex mutex;
                std::condition_variable answered;
                int outstanding = 0;
                for (std::uint32_t i = 0;; ++i) {
                    const Ack ack{t, i};
                    const Json value = {{"i", i}, {"pad", std::string(100 + i % 300, 'p')}};
                    if (!handedOver) {
                        if (!store->Set(pathOf(ack), value, writeError))
                            ::_exit(3);
                        report(ack);
                        continue;
                    }
                    {
                        std::unique_lock lock(mutex);
                        answered.wait(lock, [&] { return outstanding < 16; });
                        ++outstanding;
                    }
                    store->SetLater(pathOf(ack), value, [&, ack](const StoreError* e) {
                        if (e != nullptr)
                            ::_exit(3);
                        report(ack);
                        std::lock_guard lock(mutex);
                        --outstanding;
                        answered.notify_all();
                    });
                }
            });
        for (auto& w : writers)
            w.join();
        ::_exit(5);
    }
    ::close(fds[1]);
    std::vector<Ack> acked;
    Ack ack{};
    while (acked.size() < 1000 && ::read(fds[0], &ack, sizeof ack) == sizeof ack)
        acked.push_back(ack);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    while (::read(fds[0], &ack, sizeof ack) == sizeof ack) // reported before the kill landed
        acked.push_back(ack);
    ::close(fds[0]);
    ASSERT_GE(acked.size(), 1000u);

    auto store = OpenOk(dir.Path());
    ASSERT_TRUE(store);
    std::map<std::string, std::uint32_t> latest;
    for (const auto& a : acked)
        latest[pathOf(a)] = a.i;
    for (const auto& [path, i] : latest) {
        const auto value = store->Get(path);
        ASSERT_TRUE(value) << path;
        // The last acknowledged write, or one the child made after it and did not report yet.
        EXPECT_GE((*value)["i"].get<std::uint32_t>(), i) << path;
        EXPECT_EQ((*value)["i"].get<std::uint32_t>() % 1000, i % 1000);
    }
}

TEST(Durability, ProcessKilledMidWriteKeepsEveryAcknowledgedWrite) {
    for (const std::uint32_t threads : {1u, 6u})
        for (const bool handedOver : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " writer threads" +
                         (handedOver ? ", writes handed over" : ""));
            KillMidWriteKeepsEveryAcknowledgedWrite(threads, handedOver);
        }
}

} // namespace
} // namespace dl::cloudstore
