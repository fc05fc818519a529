// Compaction beside the writes: writes go on while a snapshot is being made, and the folder as
// a crash would leave it at each step of a compaction (sealed, snapshot half written, snapshot
// in place with the sealed segments still there or partly removed, a next segment made ahead
// or half made) opens with every write made up to then, none of them twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "cloudstore/JsonTreeStore.h"
#include "support/StoreHelpers.h"
#include "support/TempDir.h"

namespace dl::cloudstore {
namespace {

using test::OpenOk;
using test::Put;

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> SegmentFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& name : dir.Entries())
        if (name == "log" || (name.rfind("log.", 0) == 0 && name.size() == 12))
            names.push_back(name);
    return names;
}

// Holds a compaction in its hook until opened.
class CompactionGate {
public:
    std::function<void()> Hook() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        };
    }
    bool Entered() {
        std::lock_guard lock(mutex_);
        return entered_ > 0;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Opens the gate when it goes: made after the store, it goes first, so a failed check
    // cannot leave the store's compaction (and the test with it) waiting.
    struct OpenOnExit {
        CompactionGate& gate;
        ~OpenOnExit() { gate.Open(); }
    };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
};

// Everything in `from` but the lock, copied to `to`.
void CopyFolder(const std::string& from, const std::string& to) {
    for (const auto& e : fs::directory_iterator(from))
        if (e.path().filename() != "lock")
            fs::copy_file(e.path(), fs::path(to) / e.path().filename(),
                          fs::copy_options::overwrite_existing);
}

bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return done();
}

Json Entry(int n) {
    return {{"score", n}, {"pad", std::string(2000, static_cast<char>('a' + n % 26))}};
}

TEST(Compaction, WritesGoOnWhileASnapshotIsBeingMade) {
    TempDir dir;
    CompactionGate gate;
    StoreOptions options;
    options.compactAfterBytes = 16 << 10;
    options.beforeSnapshot = gate.Hook();
    auto store = OpenOk(dir.Path(), options);
    const CompactionGate::OpenOnExit opener{gate};
    int n = 0;
    for (; !gate.Entered() && n < 1000; ++n)
        Put(*store, "board/p" + std::to_string(n % 20), Entry(n));
    ASSERT_TRUE(gate.Entered()) << "no compaction started";

    // The snapshot is held; writes, and reads of them, go on.
    auto writes = std::async(std::launch::async, [&] {
        std::optional<StoreError> error;
        for (int i = 0; i < 100; ++i)
            if (!store->Set("more/m" + std::to_string(i), Entry(i), error))
                return false;
        return store->Get("more/m99") == Entry(99);
    });
    const bool finished = writes.wait_for(20s) == std::future_status::ready;
    gate.Open();
    ASSERT_TRUE(finished) << "a write waited for the snapshot";
    EXPECT_TRUE(writes.get());

    std::optional<StoreError> error;
    ASSERT_TRUE(store->Compact(error)) << error->message;
    EXPECT_EQ(SegmentFiles(dir).size(), 1u); // the snapshot holds everything before it
    const auto tree = store->Dump("");
    store.reset();
    store = OpenOk(dir.Path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Dump(""), tree);
}

TEST(Compaction, ACrashAtAnyStepKeepsEveryWriteOnce) {
    TempDir dir, sealedState;
    CompactionGate gate;
    StoreOptions options;
    options.syncEachWrite = false; // the folders are rebuilt from the files as they stood
    options.compactAfterBytes = 1 << 20;
    options.beforeSnapshot = gate.Hook();
    auto store = OpenOk(dir.Path(), options);
    const CompactionGate::OpenOnExit opener{gate};
    // Large enough that the log moves on to made-ahead segments before the compaction.
    int n = 0;
    for (; !gate.Entered() && n < 5000; ++n) {
        Put(*store, "board/p" + std::to_string(n % 300), Entry(n));
        if (n % 8 == 0) // paced, so the next segment is made ahead in time
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(gate.Entered()) << "no compaction started";
    CopyFolder(dir.Path(), sealedState.Path());
    const auto atSeal = store->Dump("");
    // The segments sealed: those before the one now written, the last holding records (any
    // after it were made ahead, empty).
    std::vector<std::pair<std::string, Bytes>> sealed;
    for (const auto& name : SegmentFiles(dir)) {
        Bytes bytes = ReadBytes(dir.File(name));
        if (std::any_of(bytes.begin() + std::min<std::size_t>(8, bytes.size()), bytes.end(),
                        [](std::uint8_t b) { return b != 0; }))
            sealed.emplace_back(name, std::move(bytes));
    }
    ASSERT_FALSE(sealed.empty());
    sealed.pop_back();
    ASSERT_GE(sealed.size(), 2u);

    // Writes after the seal undo some before it: a replay of the sealed ones after them
    // would show.
    Put(*store, "board/p3", nullptr);
    Put(*store, "board/p4", {{"score", -1}});
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(dir.File(sealed.front().first)); }));
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(dir.File(sealed.back().first)); }));
    const auto atEnd = store->Dump("");
    store.reset();
    const auto snapshot = ReadBytes(dir.File("snapshot"));

    struct Case {
        const char* name;
        const TempDir* base;
        std::function<void(const TempDir&)> change;
        const std::optional<std::string>* expected;
    };
    const std::optional<std::string> sealedTree = atSeal, endTree = atEnd;
    const Case cases[] = {
        {"sealed, the snapshot not yet written", &sealedState, [](const TempDir&) {}, &sealedTree},
        {"the snapshot half written", &sealedState,
         [&](const TempDir& d) {
             WriteBytes(d.File("snapshot.tmp"),
                        Bytes(snapshot.begin(), snapshot.begin() + snapshot.size() / 2));
         },
         &sealedTree},
        {"the snapshot in place, the sealed segments still there", &dir,
         [&](const TempDir& d) {
             for (const auto& [name, bytes] : sealed)
                 WriteBytes(d.File(name), bytes);
         },
         &endTree},
        {"the snapshot in place, the oldest sealed segment removed", &dir,
         [&](const TempDir& d) {
             for (std::size_t i = 1; i < sealed.size(); ++i)
                 WriteBytes(d.File(sealed[i].first), sealed[i].second);
         },
         &endTree},
        {"a next segment made ahead, not yet used", &dir,
         [](const TempDir& d) {
             Bytes ahead(64 << 10, 0);
             std::copy_n("DLCSLOG1", 8, ahead.begin());
             WriteBytes(d.File("log.00000099"), ahead);
         },
         &endTree},
        {"a next segment half made", &dir,
         [](const TempDir& d) { WriteBytes(d.File("log.00000099.tmp"), Bytes(100, 7)); }, &endTree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir crashed;
        CopyFolder(c.base->Path(), crashed.Path());
        c.change(crashed);
        {
            auto reopened = OpenOk(crashed.Path());
            ASSERT_TRUE(reopened);
            EXPECT_EQ(reopened->Dump(""), *c.expected);
            for (const auto& name : crashed.Entries())
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            Put(*reopened, "after", 1);
        }
        auto again = OpenOk(crashed.Path());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Get("after"), 1);
        std::optional<StoreError> error;
        EXPECT_TRUE(again->Compact(error)) << error->message;
    }
}

} // namespace
} // namespace dl::cloudstore
