// Writes made together share one log write and one fsync; readers go on while a sync runs and
// see only durable writes; writes handed over are answered once durable, and on closing; a failed
// sync fails its whole group and changes nothing; the tree built by concurrent writers is the tree
// recovery rebuilds from the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "cloudstore/JsonTreeStore.h"
#include "support/StoreHelpers.h"
#include "support/TempDir.h"

namespace dl::cloudstore {
namespace {

using test::OpenOk;
using test::Put;

using namespace std::chrono_literals;
using test::TempDir;

// Holds the log's fsyncs while closed; a sync let through succeeds or fails as it was opened.
class SyncGate {
public:
    std::function<bool()> Hook() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++syncs_;
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !closed_; });
            --held_;
            return succeed_;
        };
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void Open(bool succeed = true) {
        std::lock_guard lock(mutex_);
        closed_ = false;
        succeed_ = succeed;
        changed_.notify_all();
    }
    // Until a sync waits at the gate.
    void AwaitHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ > 0; });
    }
    int Syncs() {
        std::lock_guard lock(mutex_);
        return syncs_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false, succeed_ = true;
    int syncs_ = 0, held_ = 0;
};

Query Top(const std::string& child, std::size_t n) {
    Query q;
    q.orderByChild = child;
    q.limitToLast = n;
    return q;
}

TEST(GroupCommit, ReadersGoOnDuringASyncAndSeeOnlyDurableWrites) {
    TempDir dir;
    SyncGate gate;
    StoreOptions options;
    options.beforeSync = gate.Hook();
    auto store = OpenOk(dir.Path(), options);
    Put(*store, "board/a", {{"score", 1}});
    Put(*store, "board/b", {{"score", 5}});
    ASSERT_EQ(store->Children("board", Top("score", 1)).at(0).first, "b"); // the index exists

    gate.Close();
    std::optional<StoreError> error;
    bool written = false;
    std::thread writer([&] { written = store->Set("board/a", {{"score", 9}}, error); });
    gate.AwaitHeld();
    struct Seen {
        std::optional<Json> a;
        std::vector<std::pair<std::string, Json>> top, byNew;
    };
    auto reads = std::async(std::launch::async, [&] {
        // An indexed query, a plain read and a query that builds a new index.
        return Seen{store->Get("board/a"), store->Children("board", Top("score", 1)),
                    store->Children("board", Top("other", 2))};
    });
    const bool finished = reads.wait_for(20s) == std::future_status::ready;
    gate.Open();
    writer.join();
    ASSERT_TRUE(finished) << "a reader waited for the fsync";
    const Seen seen = reads.get();
    EXPECT_EQ(seen.a, Json({{"score", 1}})); // not durable yet: not seen
    ASSERT_EQ(seen.top.size(), 1u);
    EXPECT_EQ(seen.top[0].first, "b");
    EXPECT_EQ(seen.byNew.size(), 2u);

    ASSERT_TRUE(written) << error->message;
    EXPECT_EQ(store->Get("board/a"), Json({{"score", 9}})); // seen once Set has returned
    EXPECT_EQ(store->Children("board", Top("score", 1)).at(0).first, "a");
}

// One writer holds a sync open; eight more write meanwhile. One more sync covers all eight
// (or, when the held sync fails, nothing is written and none of the nine succeeds).
TEST(GroupCommit, OneSyncCoversEveryWriteGatheredMeanwhile) {
    for (const bool syncSucceeds : {true, false}) {
        SCOPED_TRACE(syncSucceeds ? "the held sync succeeds" : "the held sync fails");
        TempDir dir;
        SyncGate gate;
        StoreOptions options;
        options.beforeSync = gate.Hook();
        auto store = OpenOk(dir.Path(), options);
        Put(*store, "kept", 0);
        const int syncsBefore = gate.Syncs();

        constexpr int kWriters = 9;
        gate.Close();
        std::vector<std::thread> writers;
        std::vector<std::optional<StoreError>> errors(kWriters);
        std::vector<char> written(kWriters, 0);
        const auto write = [&](int i) {
            written[i] = store->Set("w/" + std::to_string(i), i, errors[i]);
        };
        writers.emplace_back(write, 0);
        gate.AwaitHeld();
        for (int i = 1; i < kWriters; ++i)
            writers.emplace_back(write, i);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (store->GatheredWrites() < kWriters - 1 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(store->GatheredWrites(), std::size_t{kWriters - 1});
        gate.Open(syncSucceeds);
        for (auto& w : writers)
            w.join();

        EXPECT_EQ(gate.Syncs() - syncsBefore, syncSucceeds ? 2 : 1);
        for (int i = 0; i < kWriters; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<bool>(written[i]), syncSucceeds);
            EXPECT_EQ(store->Get("w/" + std::to_string(i)).has_value(), syncSucceeds);
            if (!syncSucceeds) {
                ASSERT_TRUE(errors[i]);
                EXPECT_NE(errors[i]->message.find("sync"), std::string::npos) << errors[i]->message;
            }
        }
        EXPECT_EQ(store->Get("kept"), 0);
        std::optional<StoreError> error;
        EXPECT_EQ(store->Set("later", 1, error), syncSucceeds); // a broken log takes no more

        store.reset();
        store = OpenOk(dir.Path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Get("kept"), 0);
        for (int i = 0; i < kWriters; ++i)
            EXPECT_EQ(store->Get("w/" + std::to_string(i)).has_value(), syncSucceeds) << i;
        Put(*store, "after", 1); // reopened, it writes again
    }
}

// Writes handed over (SetLater) hold no thread: while a Set's sync is held open they gather,
// none answered and none seen; one more sync, led by the store's own thread, answers them all
// at once (or, when the held sync fails, answers each with the failure, and every later write
// at once on the caller's thread).
TEST(GroupCommit, HandedOverWritesAreAnsweredOnceTheirGroupIsDurable) {
    for (const bool syncSucceeds : {true, false}) {
        SCOPED_TRACE(syncSucceeds ? "the held sync succeeds" : "the held sync fails");
        TempDir dir;
        SyncGate gate;
        StoreOptions options;
        options.beforeSync = gate.Hook();
        auto store = OpenOk(dir.Path(), options);
        const int syncsBefore = gate.Syncs();

        gate.Close();
        std::optional<StoreError> heldError;
        std::thread held([&] { store->Set("held", 0, heldError); });
        gate.AwaitHeld();
        constexpr int kWrites = 8;
        std::mutex mutex;
        std::condition_variable answeredAll;
        std::vector<int> answers(kWrites, 0);
        std::vector<std::string> reasons(kWrites);
        std::vector<char> seenWhenAnswered(kWrites, 0);
        for (int i = 0; i < kWrites; ++i)
            store->SetLater("w/" + std::to_string(i), i, [&, i](const StoreError* error) {
                // Answered on the thread that synced, once the tree holds the write.
                const bool seen = store->Get("w/" + std::to_string(i)).has_value();
                std::lock_guard lock(mutex);
                ++answers[i];
                seenWhenAnswered[i] = seen;
                if (error != nullptr)
                    reasons[i] = error->message;
                answeredAll.notify_all();
            });
        EXPECT_EQ(store->GatheredWrites(), std::size_t{kWrites});
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(std::count(answers.begin(), answers.end(), 0), kWrites);
        }
        EXPECT_FALSE(store->Get("w/0"));
        gate.Open(syncSucceeds);
        held.join();
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(answeredAll.wait_for(lock, 20s, [&] {
                return std::count(answers.begin(), answers.end(), 1) == kWrites;
            }));
        }
        EXPECT_EQ(gate.Syncs() - syncsBefore, syncSucceeds ? 2 : 1);
        for (int i = 0; i < kWrites; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<bool>(seenWhenAnswered[i]), syncSucceeds);
            if (syncSucceeds)
                EXPECT_EQ(reasons[i], "");
            else
                EXPECT_NE(reasons[i].find("sync"), std::string::npos) << reasons[i];
        }

        // Refused before it is logged (a broken log, or a path no write may take): answered
        // at once, on this thread.
        const std::thread::id caller = std::this_thread::get_id();
        for (const char* path : {"later", "bad/.path"}) {
            if (syncSucceeds && std::string(path) == "later")
                continue;
            bool answeredHere = false;
            store->SetLater(path, 1, [&](const StoreError* error) {
                answeredHere = error != nullptr && std::this_thread::get_id() == caller;
            });
            EXPECT_TRUE(answeredHere) << path;
        }

        store.reset();
        store = OpenOk(dir.Path());
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store->Get("w/" + std::to_string(i)).has_value(), syncSucceeds) << i;
    }
}

// A group synced but held from the tree (a reader holds it) does not hold the log: the next
// group syncs meanwhile, and waits its turn, so the tree still takes them in the log's order.
TEST(GroupCommit, TheNextGroupSyncsWhileOneWaitsForTheTree) {
    TempDir dir;
    SyncGate gate; // left open: it only counts
    StoreOptions options;
    options.beforeSync = gate.Hook();
    auto store = OpenOk(dir.Path(), options);
    Put(*store, "board/a", 0);
    const int syncsBefore = gate.Syncs();

    std::promise<void> reading, release;
    std::thread reader([&] {
        Query all;
        store->VisitChildren("board", all, [&](std::string_view, const Json&) {
            reading.set_value();
            release.get_future().wait(); // the tree stays shared until released
        });
    });
    reading.get_future().wait();
    std::mutex mutex;
    std::vector<int> answered;
    const auto note = [&](int n) {
        return [&, n](const StoreError* error) {
            std::lock_guard lock(mutex);
            answered.push_back(error == nullptr ? n : -n);
        };
    };
    store->SetLater("board/a", 1, note(1));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (gate.Syncs() - syncsBefore < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    store->SetLater("board/a", 2, note(2));
    while (gate.Syncs() - syncsBefore < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(gate.Syncs() - syncsBefore, 2) << "the second group waited for the first's apply";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(answered.empty());
    }
    release.set_value();
    reader.join();
    while (std::chrono::steady_clock::now() < deadline) {
        std::lock_guard lock(mutex);
        if (answered.size() == 2)
            break;
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, (std::vector<int>{1, 2}));
    EXPECT_EQ(store->Get("board/a"), 2);
}

// Many writes handed over at once, each to its own entry and all to one more: the tree takes
// them in their order (the last written is the one the shared entry holds). Closed before it
// has synced them, the store answers every one first, and they are all there when reopened.
TEST(GroupCommit, HandedOverWritesKeepTheirOrderAndClosingAnswersThemAll) {
    TempDir dir;
    constexpr int kWrites = 200;
    std::atomic<int> ok{0}, failed{0};
    const auto writeAll = [&](JsonTreeStore& store, const std::string& prefix) {
        for (int i = 0; i < kWrites; ++i)
            for (const std::string& path : {prefix + std::to_string(i), std::string("same")})
                store.SetLater(
                    path, i, [&](const StoreError* error) { ++(error == nullptr ? ok : failed); });
    };
    {
        auto store = OpenOk(dir.Path());
        writeAll(*store, "a/");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (ok + failed < 2 * kWrites && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(store->Get("same"), kWrites - 1);
        ok = 0;
        writeAll(*store, "b/"); // and closed at once
    }
    EXPECT_EQ(ok, 2 * kWrites);
    EXPECT_EQ(failed, 0);
    auto store = OpenOk(dir.Path());
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(store->Get("a/" + std::to_string(i)), i) << i;
        EXPECT_EQ(store->Get("b/" + std::to_string(i)), i) << i;
    }
    EXPECT_EQ(store->Get("same"), kWrites - 1);
}

// Writers overwrite and delete the same few entries while readers query them and compactions
// run; the reopened store equals the tree they left, and no reader saw a value go back.
TEST(GroupCommit, ConcurrentWritersLeaveTheTreeRecoveryRebuilds) {
    TempDir dir;
    StoreOptions options;
    options.compactAfterBytes = 16 << 10;
    auto store = OpenOk(dir.Path(), options);
    constexpr int kWriters = 6, kWrites = 200;
    std::atomic<bool> writing{true};
    std::atomic<int> backwards{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::optional<StoreError> error;
            for (int i = 1; i <= kWrites; ++i) {
                const std::string entry = "board/p" + std::to_string(random() % 12);
                Json value = random() % 5 == 0
                                 ? Json(nullptr)
                                 : Json{{"score", random() % 100}, {"by", t}, {"n", i}};
                if (!store->Set(entry, std::move(value), error) ||
                    !store->Set("mine/" + std::to_string(t), i, error))
                    ++failures;
            }
        });
    std::thread reader([&] {
        std::vector<int> last(kWriters, 0);
        while (writing) {
            for (int t = 0; t < kWriters; ++t) {
                const auto v = store->Get("mine/" + std::to_string(t));
                const int now = v ? v->get<int>() : 0;
                if (now < last[t])
                    ++backwards;
                last[t] = now;
            }
            (void)store->Children("board", Top("score", 3));
        }
    });
    for (auto& t : threads)
        t.join();
    writing = false;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(backwards, 0);

    const auto tree = store->Dump("");
    const auto top = store->Children("board", Top("score", 5));
    for (int t = 0; t < kWriters; ++t)
        EXPECT_EQ(store->Get("mine/" + std::to_string(t)), kWrites);
    store.reset();
    store = OpenOk(dir.Path(), options);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Dump(""), tree);
    EXPECT_EQ(store->Children("board", Top("score", 5)), top);
}

} // namespace
} // namespace dl::cloudstore
