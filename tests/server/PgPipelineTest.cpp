// The pipelined PostgreSQL connection on its own: statements answered in order, a failing
// statement failing alone though it shared a batch, commits made before the answer, and a
// connection lost under it reported and replaced.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "server/PgPipeline.h"
#include "support/PgStatements.h"
#include "support/Postgres.h"

namespace dl::server {
namespace {

bool PrepareTestStatements(PGconn* c) {
    const std::pair<const char*, const char*> statements[] = {
        {"echo", "SELECT $1::int"},
        {"divide", "SELECT 100 / $1::int"}, // $1 = 0 fails
        {"remember", "INSERT INTO notes (n) VALUES ($1::int)"},
        {"whoami", "SELECT pg_backend_pid()"},
        {"txid", "SELECT txid_current()"},
        {"nap", "SELECT pg_sleep(0.3)"},
        {"set", "INSERT INTO cell (k, v) VALUES (1, $1::int) "
                "ON CONFLICT (k) DO UPDATE SET v = excluded.v"},
        {"tick", "SELECT nextval('ticks') || ':' || coalesce($1::text, 'null')"},
        // Sets the tally's value and counts the statements that did.
        {"tally", "INSERT INTO tally (k, v, runs) VALUES (1, $1::int, 1) "
                  "ON CONFLICT (k) DO UPDATE SET v = excluded.v, runs = tally.runs + 1"},
    };
    return test::PrepareAll(c, statements);
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pg_.Ready())
            GTEST_SKIP() << "PostgreSQL would not start: " << pg_.Log();
        test::RunAll(pg_.Url(), {"CREATE TABLE notes (n INTEGER NOT NULL)",
                                 "CREATE TABLE cell (k INTEGER PRIMARY KEY, v INTEGER NOT NULL)",
                                 "CREATE SEQUENCE ticks",
                                 "CREATE TABLE tally (k INTEGER PRIMARY KEY, v INTEGER NOT NULL, "
                                 "runs INTEGER NOT NULL)"});
        pipeline_.emplace(loop_, pg_.Url(), PrepareTestStatements);
    }

    // Sends each statement in one batch and runs the loop until every answer is in: the
    // first column of each answer, or nothing for a failure.
    std::vector<std::optional<std::string>>
    Run(const std::vector<std::pair<std::string, std::string>>& statements) {
        std::vector<std::optional<std::string>> answers(statements.size());
        std::size_t answered = 0;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const auto& [name, param] = statements[i];
            std::vector<PgPipeline::Param> params;
            if (!param.empty())
                params.push_back(param);
            pipeline_->Send(name, params, [&, i](const PGresult* r) {
                ++answered;
                if (r && PQresultStatus(r) == PGRES_TUPLES_OK)
                    answers[i] = PQgetvalue(r, 0, 0);
                else if (r)
                    answers[i] = "done";
            });
        }
        loop_.restart();
        while (answered < statements.size() && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
        }
        EXPECT_EQ(answered, statements.size());
        return answers;
    }

    long long Notes() {
        pqxx::connection c(pg_.Url());
        return pqxx::nontransaction(c).exec("SELECT count(*) FROM notes")[0][0].as<long long>();
    }

    test::Postgres pg_;
    boost::asio::io_context loop_;
    std::optional<PgPipeline> pipeline_;
};

TEST_F(Pipeline, AnswersInOrderAndAFailureStaysWithItsStatement) {
    using Answers = std::vector<std::optional<std::string>>;
    EXPECT_EQ(Run({{"echo", "1"}, {"echo", "2"}, {"divide", "4"}}), (Answers{"1", "2", "25"}));
    // One batch, one implicit transaction: the division by zero rolls back the insert before
    // it, which is then made again on its own, as are the statements after the failure.
    EXPECT_EQ(
        Run({{"remember", "1"}, {"echo", "3"}, {"divide", "0"}, {"echo", "4"}, {"remember", "2"}}),
        (Answers{"done", "3", std::nullopt, "4", "done"}));
    EXPECT_EQ(Notes(), 2);
}

TEST_F(Pipeline, WithOneBatchInFlightWhatArrivesMeanwhileSharesTheNextCommit) {
    PgPipeline writes(loop_, pg_.Url(), PrepareTestStatements, 1);
    std::vector<std::string> transactions; // txid_current() of each "txid", as answered
    int answered = 0, failed = 0;
    const auto send = [&](const char* statement, std::vector<PgPipeline::Param> params) {
        writes.Send(statement, std::move(params), [&](const PGresult* r) {
            ++answered;
            failed += r == nullptr;
            if (r && PQnfields(r) == 1 && std::string(PQfname(r, 0)) == "txid_current")
                transactions.push_back(PQgetvalue(r, 0, 0));
        });
    };
    // The first batch keeps the server busy; what is sent meanwhile, over several rounds of
    // the loop, waits for it and then goes out as one batch.
    send("nap", {});
    send("txid", {});
    loop_.restart();
    loop_.poll();
    for (int i = 1; i <= 3; ++i) {
        send("remember", {std::to_string(i)});
        send("txid", {});
        loop_.poll();
    }
    while (answered < 8 && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
    }
    ASSERT_EQ(answered, 8);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(transactions.size(), 4u);
    EXPECT_NE(transactions[0], transactions[1]);
    EXPECT_EQ(transactions[1], transactions[2]);
    EXPECT_EQ(transactions[2], transactions[3]);
    EXPECT_EQ(Notes(), 3); // committed before they were answered
}

TEST_F(Pipeline, AWriteSentAgainAfterItsBatchFailedIsNotOvertakenByALaterOne) {
    PgPipeline writes(loop_, pg_.Url(), PrepareTestStatements, 1);
    int answered = 0, failed = 0;
    const auto send = [&](const char* statement, std::vector<PgPipeline::Param> params) {
        writes.Send(
            statement, std::move(params),
            [&](const PGresult* r) {
                ++answered;
                failed += r == nullptr;
            },
            "cell");
    };
    // The first batch sets 1 and fails with its neighbour; 2 is sent while it is in flight.
    send("nap", {});
    send("set", {"1"});
    send("divide", {"0"});
    loop_.restart();
    loop_.poll();
    send("set", {"2"});
    while (answered < 4 && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
    }
    ASSERT_EQ(answered, 4);
    EXPECT_EQ(failed, 1); // the division alone
    pqxx::connection c(pg_.Url());
    EXPECT_EQ(pqxx::nontransaction(c).exec("SELECT v FROM cell")[0][0].as<int>(), 2);
}

// Writes that set the tally, queued while a batch is in flight; each answer kept in the order
// the answers came.
class TallyWrites {
public:
    explicit TallyWrites(PgPipeline& pipeline) : pipeline_(pipeline) {}
    // `setsRow` false: a statement of the row that does not set it (a barrier to merging).
    void Send(const char* statement, PgPipeline::Param value, bool setsRow = true) {
        std::vector<PgPipeline::Param> params;
        if (value)
            params.push_back(value);
        const std::string name = std::string(statement) + ":" + value.value_or("");
        pipeline_.Send(
            statement, std::move(params),
            [this, name](const PGresult* r) {
                answers.push_back(name + (r && PQresultStatus(r) != PGRES_FATAL_ERROR ? "" : "!"));
            },
            "tally", "tally", setsRow);
    }
    std::vector<std::string> answers; // "!" marks a failure
private:
    PgPipeline& pipeline_;
};

TEST_F(Pipeline, WritesSettingARowQueuedBehindEachOtherGoOutAsOneCarryingTheLast) {
    PgPipeline writes(loop_, pg_.Url(), PrepareTestStatements, 1);
    TallyWrites tally(writes);
    const auto runUntil = [&](std::size_t n) {
        while (tally.answers.size() < n && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
        }
        ASSERT_EQ(tally.answers.size(), n);
    };
    const auto tallied = [&] {
        pqxx::connection c(pg_.Url());
        const pqxx::row r = pqxx::nontransaction(c).exec("SELECT v, runs FROM tally")[0];
        return std::pair{r[0].as<int>(), r[1].as<int>()};
    };
    // One in flight (with a nap that keeps it there) is never replaced; the three queued behind
    // it are made by one statement carrying the last value, and each is answered, in order.
    loop_.restart();
    tally.Send("tally", "0");
    tally.Send("nap", std::nullopt, false);
    loop_.restart();
    loop_.poll();
    for (const char* v : {"1", "2", "3"})
        tally.Send("tally", v);
    runUntil(5);
    EXPECT_EQ(tally.answers,
              (std::vector<std::string>{"tally:0", "nap:", "tally:1", "tally:2", "tally:3"}));
    EXPECT_EQ(tallied(), std::pair(3, 2));

    // Another statement of the row between two writes keeps them apart: the later must not
    // move ahead of it.
    tally.answers.clear();
    tally.Send("nap", std::nullopt, false);
    loop_.restart();
    loop_.poll();
    tally.Send("tally", "4");
    tally.Send("remember", "7", false);
    tally.Send("tally", "5");
    tally.Send("tally", "6");
    runUntil(5);
    EXPECT_EQ(tallied(), std::pair(6, 4)); // 4, then 5 and 6 as one
    EXPECT_EQ(Notes(), 1);

    // A merged statement that fails fails every write it carries; the row keeps its value.
    tally.answers.clear();
    tally.Send("nap", std::nullopt, false);
    loop_.restart();
    loop_.poll();
    tally.Send("tally", "8");
    tally.Send("tally", "not a number");
    runUntil(3);
    EXPECT_EQ(tally.answers, (std::vector<std::string>{"nap:", "tally:8!", "tally:not a number!"}));
    EXPECT_EQ(tallied(), std::pair(6, 4));
}

TEST_F(Pipeline, IdenticalStatementsOfOneBatchShareOneRunWhereAsked) {
    PgPipeline reads(loop_, pg_.Url(), PrepareTestStatements,
                     std::numeric_limits<std::size_t>::max(), PgPipeline::Sharing::Identical);
    std::vector<std::optional<std::string>> answers;
    std::size_t answered = 0;
    const auto batch = [&](const std::vector<std::pair<const char*, PgPipeline::Param>>& sent) {
        answers.assign(sent.size(), std::nullopt);
        answered = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            reads.Send(sent[i].first, {sent[i].second}, [&, i](const PGresult* r) {
                ++answered;
                if (r && PQresultStatus(r) == PGRES_TUPLES_OK)
                    answers[i] = PQgetvalue(r, 0, 0);
            });
        }
        loop_.restart();
        while (answered < sent.size() && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
        }
        ASSERT_EQ(answered, sent.size());
    };
    // The same parameter shares one tick; another text, SQL NULL and the empty text each run
    // on their own.
    batch({{"tick", "a"},
           {"tick", "b"},
           {"tick", "a"},
           {"tick", std::nullopt},
           {"tick", ""},
           {"tick", "a"}});
    ASSERT_TRUE(answers[0] && answers[1] && answers[3] && answers[4]);
    EXPECT_EQ(answers[2], answers[0]);
    EXPECT_EQ(answers[5], answers[0]);
    std::set<std::string> distinct{*answers[0], *answers[1], *answers[3], *answers[4]};
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(answers[3]->substr(answers[3]->find(':')), ":null");
    EXPECT_EQ(answers[4]->substr(answers[4]->find(':')), ":");
    // A shared statement sent again after a neighbour failed still answers all who asked;
    // the failure, shared too, fails each of its own.
    batch({{"tick", "c"}, {"divide", "0"}, {"tick", "c"}, {"divide", "0"}});
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[2], answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[3]);
    // Without sharing, every statement runs.
    const auto plain = Run({{"tick", "d"}, {"tick", "d"}});
    ASSERT_TRUE(plain[0] && plain[1]);
    EXPECT_NE(*plain[0], *plain[1]);
}

TEST_F(Pipeline, ALostConnectionFailsWhatWasInFlightAndIsReplaced) {
    const auto first = Run({{"whoami", ""}});
    ASSERT_TRUE(first[0]);
    // The server ends the connection's backend, as a restart or an administrator would.
    {
        pqxx::connection c(pg_.Url());
        pqxx::nontransaction(c).exec("SELECT pg_terminate_backend(" + *first[0] + ")");
    }
    // Whatever was sent on the dead connection fails; the next statement gets a new one.
    std::optional<std::string> later;
    for (int attempt = 0; attempt < 50 && !later; ++attempt)
        later = Run({{"whoami", ""}})[0];
    ASSERT_TRUE(later);
    EXPECT_NE(*later, *first[0]);

    pg_.Stop();
    EXPECT_EQ(Run({{"echo", "5"}})[0], std::nullopt);
    EXPECT_FALSE(pipeline_->Connected());
}

} // namespace
} // namespace dl::server
