// The cloud service's requests, run as one table against both backends: the embedded store and
// a PostgreSQL started for the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <pqxx/pqxx>

#include "server/Api.h"
#include "server/EventLoop.h"
#include "server/PostgresBackend.h"
#include "server/ServiceTokens.h"
#include "server/StoreBackend.h"
#include "support/Postgres.h"
#include "support/TempDir.h"

namespace dl::server {
namespace {

struct Reply {
    int status;
    Json body;
    std::string text;
};

// The service over a backend. `onLoop`: requests go in as the HTTP server hands them over, on
// an event loop, where a PostgreSQL query is answered through the loop's pipelined connection
// and a write to the embedded store once its group is durable.
class Cloud {
public:
    explicit Cloud(std::unique_ptr<Backend> backend, const std::string& keyFile,
                   bool onLoop = false)
        : backend_(std::move(backend)), onLoop_(onLoop) {
        std::string error;
        tokens_ = ServiceTokens::Open(keyFile, TokenConfig{}, error);
        EXPECT_TRUE(tokens_) << error;
        ApiConfig config;
        config.passwordCost = PasswordCost::Minimal();
        api_ = std::make_unique<Api>(*backend_, *tokens_, metrics_, config);
    }

    Reply Call(const std::string& method, const std::string& target, const std::string& body = "",
               const std::string& session = "", const std::string& address = "10.0.0.1") {
        ApiRequest r{method, target, body, session.empty() ? "" : "Bearer " + session, address};
        ApiResponse response;
        if (onLoop_) {
            LoopScope scope(loop_);
            int replies = 0;
            api_->Handle(r, [&](ApiResponse a) {
                response = std::move(a);
                ++replies;
            });
            loop_.restart();
            // An answer may come from another thread (the store's commit): the loop waits for it
            // as a server's loop, which always has its listening socket, would.
            auto waiting = boost::asio::make_work_guard(loop_);
            while (replies == 0 && loop_.run_one_for(std::chrono::seconds(10)) > 0) {
            }
            EXPECT_EQ(replies, 1) << method << " " << target;
        } else {
            response = api_->Handle(r);
        }
        Json parsed = Json::parse(response.body, nullptr, false);
        return {response.status, parsed, response.body};
    }
    // The same request answered on the calling thread, whatever the mode.
    Reply CallNow(const std::string& target, const std::string& session) {
        const ApiResponse response =
            api_->Handle(ApiRequest{"GET", target, "", "Bearer " + session, "10.0.0.1"});
        return {response.status, Json::parse(response.body, nullptr, false), response.body};
    }

    // Creates an account and returns {user id, session token}.
    std::pair<std::string, std::string> SignUp(const std::string& name, const std::string& email) {
        const Json account = {
            {"displayName", name}, {"email", email}, {"password", "correct horse"}};
        Reply created = Call("POST", "/v1/accounts", account.dump());
        EXPECT_EQ(created.status, 201) << created.body;
        Reply signedIn = Call("POST", "/v1/accounts/signin",
                              Json{{"email", email}, {"password", "correct horse"}}.dump());
        EXPECT_EQ(signedIn.status, 200) << signedIn.body;
        Reply identity = Call("POST", "/v1/identity/signin",
                              Json{{"idToken", signedIn.body.value("idToken", "")}}.dump());
        EXPECT_EQ(identity.status, 200) << identity.body;
        return {identity.body["user"].value("id", ""), identity.body.value("sessionToken", "")};
    }

    ServiceTokens& Tokens() { return *tokens_; }
    Backend& Store() { return *backend_; }

private:
    boost::asio::io_context loop_; // destroyed last: it owns the pipelined connections
    std::unique_ptr<Backend> backend_;
    bool onLoop_;
    std::unique_ptr<ServiceTokens> tokens_;
    Metrics metrics_;
    std::unique_ptr<Api> api_;
};

class CloudApi : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string error;
        std::unique_ptr<Backend> backend;
        if (GetParam().rfind("store", 0) == 0) {
            backend = StoreBackend::Open(dir_.Path() + "/store", error);
        } else {
            pg_ = std::make_unique<test::Postgres>();
            if (!pg_->Ready())
                GTEST_SKIP() << "PostgreSQL would not start: " << pg_->Log();
            backend = PostgresBackend::Open(pg_->Url(), 4, error);
        }
        ASSERT_TRUE(backend) << error;
        cloud_ = std::make_unique<Cloud>(std::move(backend), dir_.File("signing.key"),
                                         GetParam().ends_with("_on_a_loop"));
    }

    test::TempDir dir_;
    std::unique_ptr<test::Postgres> pg_;
    std::unique_ptr<Cloud> cloud_;
};

TEST_P(CloudApi, AccessRuleAndRefusals) {
    auto [alice, aliceSession] = cloud_->SignUp("Alice", "alice@example.com");
    auto [bob, bobSession] = cloud_->SignUp("Bob", "bob@example.com");
    ASSERT_FALSE(alice.empty());
    ASSERT_NE(alice, bob);
    const std::string save = R"({"saveID":"s1","commonCurrency":5,"shipList":[true,false]})";
    const std::string entry = R"({"highscore":10,"performance":3,"nickname":"A","platform":"x"})";

    struct Case {
        const char* what;
        std::string method, target, body, session;
        int status;
    };
    const Case cases[] = {
        {"own save", "PUT", "/v1/db/saves/" + alice, save, aliceSession, 200},
        {"own save read", "GET", "/v1/db/saves/" + alice, "", aliceSession, 200},
        {"own save id", "PUT", "/v1/db/saves/" + alice + "/saveID", R"("s2")", aliceSession, 200},
        {"another's save", "GET", "/v1/db/saves/" + alice, "", bobSession, 403},
        {"write another's save", "PUT", "/v1/db/saves/" + alice, save, bobSession, 403},
        {"own entry", "PUT", "/v1/db/leaderboard/" + alice, entry, aliceSession, 200},
        {"another's entry", "PUT", "/v1/db/leaderboard/" + alice, entry, bobSession, 403},
        {"whole board write", "PUT", "/v1/db/leaderboard", "{}", aliceSession, 403},
        {"board read", "GET", "/v1/db/leaderboard", "", bobSession, 200},
        {"entry read", "GET", "/v1/db/leaderboard/" + alice, "", bobSession, 200},
        {"root read", "GET", "/v1/db/saves", "", aliceSession, 403},
        {"no session", "GET", "/v1/db/leaderboard", "", "", 401},
        {"forged session", "GET", "/v1/db/leaderboard", "", aliceSession + "x", 401},
        {"id token as session", "GET", "/v1/db/leaderboard", "",
         cloud_->Tokens().IssueIdToken(Account{alice, "alice@example.com", "Alice", ""}), 401},
        {"not JSON", "PUT", "/v1/db/saves/" + alice, "{oops", aliceSession, 400},
        {"bad entry shape", "PUT", "/v1/db/leaderboard/" + alice, R"({"highscore":"x"})",
         aliceSession, 400},
        {"dot path", "GET", "/v1/db/saves/../saves/" + alice, "", aliceSession, 400},
        {"unknown parameter", "GET", "/v1/db/leaderboard?shallow=true", "", aliceSession, 400},
        {"limit zero", "GET", "/v1/db/leaderboard?orderBy=highscore&limitToLast=0", "",
         aliceSession, 400},
        {"limit without order", "GET", "/v1/db/leaderboard?limitToLast=3", "", aliceSession, 400},
        {"bad escape", "GET", "/v1/db/leaderboard?orderBy=%zz", "", aliceSession, 400},
        {"unknown route", "GET", "/v2/nothing", "", "", 404},
        {"wrong method", "DELETE", "/v1/db/saves/" + alice, "", aliceSession, 405},
    };
    for (const Case& c : cases) {
        const Reply r = cloud_->Call(c.method, c.target, c.body, c.session);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (r.status >= 400) {
            EXPECT_TRUE(r.body.contains("error")) << c.what << " gives no reason";
        }
    }
    // The save-id write changed that member alone.
    const Reply read = cloud_->Call("GET", "/v1/db/saves/" + alice, "", aliceSession);
    EXPECT_EQ(read.body["value"]["saveID"], "s2");
    EXPECT_EQ(read.body["value"]["commonCurrency"], 5);
    EXPECT_EQ(read.body["value"]["shipList"], Json::parse("[true,false]"));
}

TEST_P(CloudApi, AccountsRefuseDuplicatesWrongPasswordsAndGuessing) {
    cloud_->SignUp("Alice", "alice@example.com");
    const Json again = {
        {"displayName", "A2"}, {"email", "ALICE@example.com"}, {"password", "12345678"}};
    EXPECT_EQ(cloud_->Call("POST", "/v1/accounts", again.dump(), "", "10.0.0.9").status, 409);
    const Json shortPassword = {
        {"displayName", "C"}, {"email", "c@example.com"}, {"password", "1"}};
    EXPECT_EQ(cloud_->Call("POST", "/v1/accounts", shortPassword.dump(), "", "10.0.0.9").status,
              400);

    const Json wrong = {{"email", "alice@example.com"}, {"password", "wrong password"}};
    int refused = 0, limited = 0;
    for (int i = 0; i < 8; ++i) {
        const int status = cloud_
                               ->Call("POST", "/v1/accounts/signin", wrong.dump(), "",
                                      "10.0.1." + std::to_string(i))
                               .status;
        refused += status == 401;
        limited += status == 429;
    }
    // Five tries an account, from whatever address (the sign-up's own sign-in took one); then
    // the account is limited.
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(limited, 4);
    const Json right = {{"email", "alice@example.com"}, {"password", "correct horse"}};
    EXPECT_EQ(cloud_->Call("POST", "/v1/accounts/signin", right.dump(), "", "10.0.2.1").status,
              429);
}

TEST_P(CloudApi, IdentityRefusesForeignExpiredAndWrongAudienceTokens) {
    auto [alice, session] = cloud_->SignUp("Alice", "alice@example.com");
    const Account account{alice, "alice@example.com", "Alice", ""};
    const std::string good = cloud_->Tokens().IssueIdToken(account);

    test::TempDir other;
    std::string error;
    auto foreign = ServiceTokens::Open(other.File("k"), TokenConfig{}, error);
    TokenConfig otherAudience;
    otherAudience.webClientId = "someone else";
    auto audience = ServiceTokens::Open(dir_.File("signing.key"), otherAudience, error);
    std::string expired;
    {
        auto clock = ServiceTokens::Open(dir_.File("signing.key"), TokenConfig{}, error);
        clock->now = [] { return 1000LL; };
        expired = clock->IssueIdToken(account);
    }
    std::string tampered = good;
    tampered[tampered.find('.') + 3] ^= 1;

    const std::pair<const char*, std::string> refused[] = {
        {"another key", foreign->IssueIdToken(account)},
        {"another audience", audience->IssueIdToken(account)},
        {"expired", expired},
        {"tampered", tampered},
        {"garbage", "not.a.token"},
    };
    for (const auto& [what, token] : refused)
        EXPECT_EQ(
            cloud_->Call("POST", "/v1/identity/signin", Json{{"idToken", token}}.dump()).status,
            401)
            << what;
    EXPECT_EQ(cloud_->Call("POST", "/v1/identity/signin", Json{{"idToken", good}}.dump()).status,
              200);
}

TEST_P(CloudApi, LeaderboardOrderingBoundsAndLimits) {
    auto [me, session] = cloud_->SignUp("Me", "me@example.com");
    // Entries written straight into the backend: the access rule lets a user write only its
    // own, and this board needs many players.
    const std::pair<const char*, Json> entries[] = {
        {"a", Json{{"nickname", "no \"score\" \u00e9\\"}, {"platform", "p"}}},
        {"b", Json{{"highscore", 5}}},
        {"c", Json{{"highscore", 7}}},
        {"d", Json{{"highscore", 5}}},
        {"e", Json{{"highscore", -2}}},
        {"f", Json{{"highscore", 100}}},
    };
    for (const auto& [key, value] : entries)
        ASSERT_EQ(cloud_->Store().Write(std::string("leaderboard/") + key, value), Status::Ok);

    struct Case {
        std::string query;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"orderBy=%22highscore%22", {"a", "e", "b", "d", "c", "f"}},
        {"orderBy=highscore&limitToLast=3", {"d", "c", "f"}},
        {"orderBy=highscore&startAt=5", {"b", "d", "c", "f"}},
        {"orderBy=highscore&startAt=5&limitToLast=2", {"c", "f"}},
        {"orderBy=highscore&endAt=4", {"a", "e"}},
        {"orderBy=highscore&endAt=5&limitToLast=2", {"b", "d"}},
        {"orderBy=highscore&startAt=5.5&endAt=99.9", {"c"}},
        {"orderBy=highscore&startAt=null&limitToLast=1", {"f"}},
        {"orderBy=highscore&endAt=null", {"a"}},
        {"orderBy=highscore&startAt=true", {"e", "b", "d", "c", "f"}},
        {"orderBy=highscore&endAt=false", {"a"}},
        {"orderBy=highscore&startAt=%22x%22", {}},
        {"orderBy=highscore&endAt=%22x%22&limitToLast=2", {"c", "f"}},
        {"orderBy=highscore&startAt=8&endAt=6", {}},
    };
    for (const Case& c : cases) {
        const Reply r = cloud_->Call("GET", "/v1/db/leaderboard?" + c.query, "", session);
        ASSERT_EQ(r.status, 200) << c.query << ": " << r.body;
        std::vector<std::string> keys;
        for (const Json& child : r.body["children"])
            keys.push_back(child.value("key", ""));
        EXPECT_EQ(keys, c.keys) << c.query;
        // Answered on a loop or on the calling thread, the text is the same.
        EXPECT_EQ(r.text, cloud_->CallNow("/v1/db/leaderboard?" + c.query, session).text);
    }
    // The values come back as written, texts escaped.
    const Reply all = cloud_->Call("GET", "/v1/db/leaderboard?orderBy=highscore", "", session);
    ASSERT_EQ(all.body["children"].size(), std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const Json& child = all.body["children"][i];
        const auto it = std::find_if(std::begin(entries), std::end(entries),
                                     [&](const auto& e) { return child["key"] == e.first; });
        ASSERT_NE(it, std::end(entries));
        EXPECT_EQ(child["value"], it->second) << it->first;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudApi,
                         ::testing::Values("store", "store_on_a_loop", "postgres",
                                           "postgres_on_a_loop"),
                         [](const auto& info) { return info.param; });

TEST(CloudPostgres, TwoInstancesShareOneDatabaseAndSurviveARestart) {
    test::Postgres pg;
    if (!pg.Ready())
        GTEST_SKIP() << "PostgreSQL would not start: " << pg.Log();
    test::TempDir dir;
    std::string error;
    auto first = PostgresBackend::Open(pg.Url(), 2, error);
    auto second = PostgresBackend::Open(pg.Url(), 2, error);
    ASSERT_TRUE(first && second) << error;
    // The second answers as the HTTP server has it answer: on an event loop, its leaderboard
    // reads through that loop's pipelined connection.
    Cloud one(std::move(first), dir.File("key")), two(std::move(second), dir.File("key"), true);

    auto [alice, session] = one.SignUp("Alice", "alice@example.com");
    // Signed up on one instance, signed in on the other, with one shared key.
    const Reply signIn =
        two.Call("POST", "/v1/accounts/signin",
                 Json{{"email", "alice@example.com"}, {"password", "correct horse"}}.dump());
    EXPECT_EQ(signIn.status, 200);
    ASSERT_EQ(one.Call("PUT", "/v1/db/saves/" + alice, R"({"commonCurrency":42})", session).status,
              200);
    EXPECT_EQ(two.Call("GET", "/v1/db/saves/" + alice, "", session).body["value"]["commonCurrency"],
              42);
    const std::string top = "/v1/db/leaderboard?orderBy=highscore&limitToLast=10";
    ASSERT_EQ(one.Call("PUT", "/v1/db/leaderboard/" + alice, R"({"highscore":7})", session).status,
              200);
    EXPECT_EQ(two.Call("GET", top, "", session).body["children"][0]["key"], alice);

    // The database goes away: requests fail as unavailable, and come back without a restart
    // of the service.
    pg.Stop();
    EXPECT_EQ(two.Call("GET", "/v1/db/saves/" + alice, "", session).status, 503);
    EXPECT_EQ(two.Call("GET", "/healthz").status, 503);
    EXPECT_EQ(two.Call("GET", top, "", session).status, 503);
    ASSERT_TRUE(pg.Start()) << pg.Log();
    Reply after{0, {}, ""};
    for (int attempt = 0; attempt < 3 && after.status != 200; ++attempt)
        after = two.Call("GET", "/v1/db/saves/" + alice, "", session);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body["value"]["commonCurrency"], 42);
    // A refused connection is tried again after a short pause, not on every request.
    Reply board{0, {}, ""};
    for (int attempt = 0; attempt < 100 && board.status != 200; ++attempt) {
        board = two.Call("GET", top, "", session);
        if (board.status != 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(board.status, 200) << board.text;
    EXPECT_EQ(board.body["children"][0]["key"], alice);
}

TEST(CloudTokens, ARotatedKeyStillAcceptsTheTokensTheOldOneSigned) {
    test::TempDir dir;
    std::string error;
    const Account account{"u1", "a@example.com", "A", ""};
    auto old = ServiceTokens::Open(dir.File("old.key"), TokenConfig{}, error);
    ASSERT_TRUE(old) << error;
    const std::string session = old->IssueSession(Identity{"u1", "", "", ""});
    const std::string idToken = old->IssueIdToken(account);

    TokenConfig rotating;
    rotating.previousKeyFile = dir.File("old.key");
    auto rotated = ServiceTokens::Open(dir.File("new.key"), rotating, error);
    ASSERT_TRUE(rotated) << error;
    std::string reason;
    EXPECT_EQ(rotated->VerifySession(session, reason), "u1") << reason;
    EXPECT_TRUE(rotated->VerifyIdToken(idToken, reason)) << reason;
    // What the new key signs, the old configuration does not take.
    EXPECT_FALSE(old->VerifySession(rotated->IssueSession(Identity{"u1", "", "", ""}), reason));
    EXPECT_EQ(reason, "bad signature");
    // Once the rotation is over (no previous key), the old tokens are refused.
    auto after = ServiceTokens::Open(dir.File("new.key"), TokenConfig{}, error);
    EXPECT_FALSE(after->VerifySession(session, reason));
}

TEST_P(CloudApi, RefusalsNamingBytesThatAreNotUtf8StillAnswerJson) {
    auto [uid, session] = cloud_->SignUp("Ann", "ann@example.com");
    // Found by the fuzzer: the refusal named the unknown parameter, whose bytes were not UTF-8,
    // and writing the answer threw.
    const Reply r = cloud_->Call(
        "GET", "/v1/db/leaderboard?orderBy=%22highscore%22&startA\xff\xff\xfft=3&limitToLast=11",
        "", session);
    EXPECT_EQ(r.status, 400);
    ASSERT_TRUE(r.body.is_object()) << "the answer is not JSON";
    EXPECT_TRUE(r.body.contains("error"));
}

TEST_P(CloudApi, ATextHoldingANulIsKeptWholeOrRefusedNeverCutShort) {
    auto [me, session] = cloud_->SignUp("Me", "me@example.com");
    const std::string entry = "/v1/db/leaderboard/" + me;
    ASSERT_EQ(cloud_->Call("PUT", entry, R"({"highscore":1,"nickname":"before"})", session).status,
              200);
    const Reply put =
        cloud_->Call("PUT", entry, R"({"highscore":2,"nickname":"ab\u0000cd"})", session);
    const Json stored = cloud_->Call("GET", entry, "", session).body["value"];
    if (GetParam().rfind("store", 0) == 0) {
        EXPECT_EQ(put.status, 200);
        EXPECT_EQ(stored["nickname"], std::string("ab\0cd", 5));
    } else {
        // PostgreSQL's text holds no NUL: the write is refused and the entry stays as it was.
        EXPECT_EQ(put.status, 400) << put.text;
        EXPECT_EQ(stored, Json::parse(R"({"highscore":1,"nickname":"before"})"));
    }
    // In a save (kept as JSON text) the NUL is only an escape, and comes back.
    const std::string save = "/v1/db/saves/" + me;
    ASSERT_EQ(cloud_->Call("PUT", save, R"({"name":"x\u0000y"})", session).status, 200);
    EXPECT_EQ(cloud_->Call("GET", save, "", session).body["value"]["name"], std::string("x\0y", 3));
}

// Two instances on one database, each on its own loop, write the same players' entries at once,
// in opposite orders, many to a batch: every write is acknowledged (none lost to a deadlock
// between the two), and each entry ends as its last write.
TEST(CloudPostgres, TwoInstancesWritingTheSameRowsAtOnceNeverDeadlock) {
    test::Postgres pg;
    if (!pg.Ready())
        GTEST_SKIP() << "PostgreSQL would not start: " << pg.Log();
    test::TempDir dir;
    std::string error;
    auto tokens = ServiceTokens::Open(dir.File("key"), TokenConfig{}, error);
    ASSERT_TRUE(tokens) << error;
    constexpr int kPlayers = 40, kRounds = 20;
    std::vector<std::pair<std::string, std::string>> players; // uid, session
    for (int i = 0; i < kPlayers; ++i) {
        const Identity who{"player" + std::to_string(i), "", "", ""};
        players.emplace_back(who.uid, tokens->IssueSession(who));
    }
    std::vector<std::unique_ptr<PostgresBackend>> backends;
    for (int i = 0; i < 2; ++i) {
        backends.push_back(PostgresBackend::Open(pg.Url(), 2, error));
        ASSERT_TRUE(backends.back()) << error;
    }
    std::atomic<int> acknowledged{0}, refused{0};
    const auto instance = [&](int which) {
        boost::asio::io_context loop;
        {
            LoopScope scope(loop);
            Metrics metrics;
            Api api(*backends[which], *tokens, metrics);
            int answered = 0;
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kPlayers; ++k) {
                    const auto& [uid, session] = players[which == 0 ? k : kPlayers - 1 - k];
                    const Json value = {{"highscore", round},
                                        {"platform", "p" + std::to_string(which)}};
                    api.Handle(ApiRequest{"PUT", "/v1/db/leaderboard/" + uid, value.dump(),
                                          "Bearer " + session, "10.0.0.1"},
                               [&](ApiResponse r) {
                                   ++answered;
                                   ++(r.status == 200 ? acknowledged : refused);
                               });
                }
                // A few rounds go out at once, the next while the last is still being committed.
                loop.restart();
                loop.poll();
            }
            loop.restart();
            while (answered < kRounds * kPlayers &&
                   loop.run_one_for(std::chrono::seconds(20)) > 0) {
            }
        }
        backends[which].reset(); // before the loop its answers go to
    };
    std::thread other(instance, 1);
    instance(0);
    other.join();
    EXPECT_EQ(acknowledged, 2 * kRounds * kPlayers);
    EXPECT_EQ(refused, 0);
    auto check = PostgresBackend::Open(pg.Url(), 1, error);
    ASSERT_TRUE(check) << error;
    for (const auto& [uid, session] : players) {
        std::optional<Json> entry;
        ASSERT_EQ(check->Read("leaderboard/" + uid, entry), Status::Ok);
        ASSERT_TRUE(entry) << uid;
        EXPECT_EQ((*entry)["highscore"], kRounds - 1) << uid;
    }
}

// The service stops while a write still waits for the database (another transaction holds its
// row): the loop goes, and with it the write's reply (and what the reply holds: in the service,
// the connection and its server), never called; the backend closes afterwards without it.
TEST(CloudPostgres, AWriteStillWaitingWhenItsLoopGoesIsDroppedWithTheLoop) {
    test::Postgres pg;
    if (!pg.Ready())
        GTEST_SKIP() << "PostgreSQL would not start: " << pg.Log();
    std::string error;
    auto backend = PostgresBackend::Open(pg.Url(), 1, error);
    ASSERT_TRUE(backend) << error;
    ASSERT_EQ(backend->Write("leaderboard/me", Json{{"highscore", 1}}), Status::Ok);
    pqxx::connection holder(pg.Url());
    pqxx::work hold(holder);
    hold.exec("SELECT 1 FROM leaderboard WHERE uid = 'me' FOR UPDATE");

    auto held = std::make_shared<int>(0); // what the reply holds
    std::weak_ptr<int> watch = held;
    bool called = false;
    {
        boost::asio::io_context loop;
        LoopScope scope(loop);
        backend->WriteLater("leaderboard/me", Json{{"highscore", 2}},
                            [held = std::move(held), &called](Status) { called = true; });
        // Long enough for the write to reach the server and wait there for the row.
        loop.run_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(called);
    }
    EXPECT_TRUE(watch.expired()) << "the reply outlived its loop";
    hold.abort();
    backend.reset();
    EXPECT_FALSE(called);
}

TEST(CloudPaths, DecodingAndSplitting) {
    std::string out;
    EXPECT_TRUE(PercentDecode("a%2Fb+c", out, true));
    EXPECT_EQ(out, "a/b c");
    EXPECT_FALSE(PercentDecode("%4", out, false));
    EXPECT_FALSE(PercentDecode("%00", out, false));
    // Found by the cloud service's fuzz target: a raw NUL passed where %00 was refused.
    EXPECT_FALSE(PercentDecode(std::string_view("/heal\x0b\0/heal\x0bthz", 15), out, false));
    EXPECT_FALSE(PercentDecode("%g0", out, false));
}

} // namespace
} // namespace dl::server
