// The write lanes on their own: a row's writes made in the order they were sent and committed
// before they are answered, a slow row never holding up a row on another lane nor, while a
// connection is free, on its own, and lanes stopped with writes still outstanding.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "server/PgWriteLanes.h"
#include "support/PgStatements.h"
#include "support/Postgres.h"

namespace dl::server {
namespace {

bool PrepareTestStatements(PGconn* c) {
    const std::pair<const char*, const char*> statements[] = {
        {"put", "INSERT INTO cells (name, n) VALUES ($1, $2::int) "
                "ON CONFLICT (name) DO UPDATE SET n = excluded.n"},
        {"log", "INSERT INTO history (name, n) VALUES ($1, $2::int)"},
        {"nap", "SELECT pg_sleep(0.5)"},
        {"doze", "SELECT pg_sleep(5)"},
    };
    return test::PrepareAll(c, statements);
}

class WriteLanes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pg_.Ready())
            GTEST_SKIP() << "PostgreSQL would not start: " << pg_.Log();
        test::RunAll(pg_.Url(),
                     {"CREATE TABLE cells (name TEXT PRIMARY KEY, n INTEGER NOT NULL)",
                      "CREATE TABLE history (id BIGSERIAL PRIMARY KEY, name TEXT, n INTEGER)"});
    }

    // Two row names that take different lanes.
    static std::pair<std::string, std::string> OnTwoLanes(const PgWriteLanes& lanes) {
        for (int i = 1; i < 100; ++i)
            if (lanes.LaneOf("row" + std::to_string(i)) != lanes.LaneOf("row0"))
                return {"row0", "row" + std::to_string(i)};
        return {};
    }

    // The callbacks run on the lanes' threads: what they saw, and a wait for all of them.
    struct Answers {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> order; // the names answered, as they were answered
        int failed = 0;
        void Add(const std::string& name, bool ok) {
            std::lock_guard lock(mutex);
            order.push_back(name);
            failed += !ok;
            changed.notify_all();
        }
        bool WaitFor(std::size_t n) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return order.size() >= n; });
        }
    };

    test::Postgres pg_;
};

TEST_F(WriteLanes, ARowsWritesAreMadeInOrderAndCommittedBeforeTheyAreAnswered) {
    // Several connections a lane: a row's writes must still never overtake one another.
    PgWriteLanes lanes(pg_.Url(), PrepareTestStatements, 4, 3);
    Answers answers;
    pqxx::connection reader(pg_.Url());
    std::mutex readerMutex;
    std::map<std::string, int> seenAtAnswer; // the row's value read back when answered
    constexpr int kRows = 12, kWrites = 20;
    for (int n = 1; n <= kWrites; ++n) {
        for (int r = 0; r < kRows; ++r) {
            const std::string name = "row" + std::to_string(r);
            lanes.Send(
                name, "log", {name, std::to_string(n)}, [](const PGresult*) {}, name);
            lanes.Send(
                name, "put", {name, std::to_string(n)},
                [&, name, n](const PGresult* result) {
                    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
                    if (ok && n == kWrites) {
                        // Another connection already sees the last write.
                        std::lock_guard lock(readerMutex);
                        seenAtAnswer[name] =
                            pqxx::nontransaction(reader)
                                .exec_params("SELECT n FROM cells WHERE name = $1", name)[0][0]
                                .as<int>();
                    }
                    answers.Add(name, ok);
                },
                name);
        }
    }
    ASSERT_TRUE(answers.WaitFor(kRows * kWrites));
    EXPECT_EQ(answers.failed, 0);
    ASSERT_EQ(seenAtAnswer.size(), static_cast<std::size_t>(kRows));
    for (const auto& [name, n] : seenAtAnswer)
        EXPECT_EQ(n, kWrites) << name;
    // Each row's history holds 1..kWrites in the order of its ids.
    pqxx::connection c(pg_.Url());
    const pqxx::result history =
        pqxx::nontransaction(c).exec("SELECT name, n FROM history ORDER BY id");
    std::map<std::string, int> last;
    for (const auto& row : history) {
        const std::string name = row[0].as<std::string>();
        EXPECT_EQ(row[1].as<int>(), last[name] + 1) << name;
        last[name] = row[1].as<int>();
    }
    EXPECT_EQ(history.size(), static_cast<std::size_t>(kRows * kWrites));
}

TEST_F(WriteLanes, ASlowRowHoldsUpItsOwnLaneOnly) {
    PgWriteLanes lanes(pg_.Url(), PrepareTestStatements, 2);
    const auto [slow, quick] = OnTwoLanes(lanes);
    ASSERT_FALSE(slow.empty());
    Answers answers;
    const auto record = [&](const std::string& name) {
        return [&, name](const PGresult* r) { answers.Add(name, r != nullptr); };
    };
    // Connect both lanes first, so the order below says nothing about connecting.
    lanes.Send(slow, "put", {slow, "0"}, record(slow), slow);
    lanes.Send(quick, "put", {quick, "0"}, record(quick), quick);
    ASSERT_TRUE(answers.WaitFor(2));
    lanes.Send(slow, "nap", {}, record(slow + " nap"), slow);
    lanes.Send(slow, "put", {slow, "1"}, record(slow), slow);
    lanes.Send(quick, "put", {quick, "1"}, record(quick), quick);
    ASSERT_TRUE(answers.WaitFor(5));
    EXPECT_EQ(answers.failed, 0);
    // The quick row's write overtakes the slow lane's; the slow row's waits for its nap.
    EXPECT_EQ(std::vector<std::string>(answers.order.begin() + 2, answers.order.end()),
              (std::vector<std::string>{quick, slow + " nap", slow}));
}

TEST_F(WriteLanes, ASlowRowHoldsUpNoOtherRowOfItsLaneWhileAConnectionIsFree) {
    PgWriteLanes lanes(pg_.Url(), PrepareTestStatements, 1, 2);
    Answers answers;
    const auto record = [&](const std::string& name) {
        return [&, name](const PGresult* r) { answers.Add(name, r != nullptr); };
    };
    lanes.Send("slow", "nap", {}, record("nap"), "slow");
    lanes.Send("slow", "put", {"slow", "1"}, record("slow"), "slow");
    lanes.Send("quick", "put", {"quick", "1"}, record("quick"), "quick");
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(answers.failed, 0);
    // The quick row takes the free connection; the slow row's write stays behind its nap.
    EXPECT_EQ(answers.order, (std::vector<std::string>{"quick", "nap", "slow"}));
}

TEST_F(WriteLanes, StoppedWithWritesOutstandingTheyAreDroppedUnanswered) {
    std::atomic<int> answered{0};
    {
        PgWriteLanes lanes(pg_.Url(), PrepareTestStatements, 2);
        Answers connected;
        lanes.Send(
            "row0", "put", {"row0", "0"},
            [&](const PGresult* r) { connected.Add("row0", r != nullptr); }, "row0");
        ASSERT_TRUE(connected.WaitFor(1));
        lanes.Send(
            "row0", "doze", {}, [&](const PGresult*) { ++answered; }, "row0");
        lanes.Send(
            "row0", "put", {"row0", "1"}, [&](const PGresult*) { ++answered; }, "row0");
    }
    EXPECT_EQ(answered.load(), 0);
}

} // namespace
} // namespace dl::server
