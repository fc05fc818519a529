// The leaderboard's two downloads over the embedded cloud database holding 100,000 entries,
// beside the same queries on SQLite in the same run.
//
// Ours runs the game's own code: Leaderboard::DownloadTopLeaderboard / DownloadNearLeaderboard
// (for the near list both queries and the merge) over EmbeddedCloudDatabase, whose requests run
// on the calling thread with immediate delivery, so each call has finished when it returns and
// the figure holds the whole request path (access check, query, store, the four members of
// every child handed over typed, the snapshot, the rows) but no thread hop. The "AsText" run is
// the same download answered as JSON text, as a database without typed values (the remote
// cloud) answers it: every child written out and read back. SQLite runs the same queries
// through its C API with prepared statements and an index on (value, key), copying each row's
// five columns out as the leaderboard does.
//
// The last benchmark is the whole embedded path as the game meets it: an entry's JSON text in
// (a durable write), then the top-10 snapshot out, each through the worker thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "account/CloudSaveSignIn.h"
#include "bench/AllocCounter.h"
#include "cloudstore/JsonTreeStore.h"
#include "platform/Log.h"
#include "progression/Variables.h"
#include "services/EmbeddedCloudDatabase.h"
#include "social/Leaderboard.h"
#include "social/LeaderboardData.h"
#include "support/TempDir.h"

namespace {

using dl::cloudstore::Json;

constexpr int kEntries = 100000;
constexpr int kRows = 10;                  // the leaderboard screen's rows
constexpr std::int64_t kOwnScore = 500000; // scores are uniform in [0, 1,000,000)
const std::string kOwnUid = "u050000";

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "leaderboard bench: %s\n", what);
        std::abort();
    }
}

struct Row {
    std::string uid;
    std::int64_t highscore, performance;
    std::string nickname;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::mt19937_64 rng(42);
        std::vector<Row> r;
        for (int i = 0; i < kEntries; ++i) {
            char uid[16];
            std::snprintf(uid, sizeof uid, "u%06d", i);
            r.push_back({uid, static_cast<std::int64_t>(rng() % 1000000),
                         static_cast<std::int64_t>(rng() % 100000), std::string("player ") + uid});
        }
        return r;
    }();
    return rows;
}

std::string EntryJson(const Row& r) {
    return dl::LeaderboardData(r.highscore, r.performance, r.nickname, "Android").ToJson();
}

// The embedded database on a folder filled ahead (without fsync, then compacted), signed in as
// one player whose own score sits in the middle of the board.
struct Board {
    dl::test::TempDir dir;
    std::unique_ptr<dl::EmbeddedCloudDatabase> db;
    dl::LogSink previousSink;

    Board() {
        {
            std::optional<dl::cloudstore::StoreError> error;
            dl::cloudstore::StoreOptions fast;
            fast.syncEachWrite = false;
            fast.compactAfterBytes = 1ull << 40;
            auto store = dl::cloudstore::JsonTreeStore::Open(dir.Path(), error, fast);
            Check(store != nullptr, "open store");
            for (const auto& r : Rows())
                Check(store->Set("leaderboard/" + r.uid, Json::parse(EntryJson(r)), error), "fill");
            Check(store->Compact(error), "compact");
        }
        previousSink = dl::SetLogSink([](std::string_view) {}); // the downloads log each step
        db = std::make_unique<dl::EmbeddedCloudDatabase>(dir.Path());
        Check(db->IsOpen(), "open database");
        db->SetSignedInUser(kOwnUid);
        dl::CloudSaveSignIn::userID = kOwnUid;
        dl::CloudSaveSignIn::displayName = "me";
        dl::Variables::Globals::highscore = kOwnScore;
        dl::Variables::Globals::performance = 50000;
        dl::CloudDatabase::SetCurrent(db.get());
        // Build both indexes, as the screen's two filters would.
        for (bool performance : {false, true}) {
            SetInline(true);
            Check(dl::Leaderboard::DownloadTopLeaderboard(1, performance).IsDone(), "warm");
        }
    }
    ~Board() {
        dl::CloudDatabase::SetCurrent(nullptr);
        db.reset();
        dl::SetLogSink(std::move(previousSink));
    }
    void SetInline(bool inlined) {
        db->SetExecution(inlined ? dl::EmbeddedCloudDatabase::Execution::CallingThread
                                 : dl::EmbeddedCloudDatabase::Execution::Worker);
        db->SetDelivery(dl::EmbeddedCloudDatabase::Delivery::WorkerThread);
    }
};

Board& TheBoard() {
    static Board board;
    return board;
}

void CheckPublished(const char* what) {
    Check(dl::Leaderboard::lastLoadOK && dl::Leaderboard::userIDList.size() == kRows, what);
}

void LeaderboardTop10(benchmark::State& state) {
    auto& board = TheBoard();
    board.SetInline(true);
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        const auto op = dl::Leaderboard::DownloadTopLeaderboard(kRows, false);
        Check(op.IsDone(), "top finished");
    }
    state.counters["allocs"] = allocs.PerIteration(state);
    CheckPublished("top 10");
}

void LeaderboardNear10(benchmark::State& state) {
    auto& board = TheBoard();
    board.SetInline(true);
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        const auto op = dl::Leaderboard::DownloadNearLeaderboard(kRows, false);
        Check(op.IsDone(), "near finished");
    }
    state.counters["allocs"] = allocs.PerIteration(state);
    CheckPublished("near 10");
    Check(dl::Leaderboard::userIDList[kRows / 2 - 1] == kOwnUid ||
              dl::Leaderboard::userIDList[kRows / 2] == kOwnUid,
          "own row in the middle");
}

// The embedded database with the named members dropped from every query, so that it answers
// JSON text as a database without typed values does.
class AsText : public dl::CloudDatabase {
public:
    explicit AsText(dl::CloudDatabase& to) : to_(to) {}
    dl::Operation<dl::DbResult> SetRaw(const std::string& path, std::string json) override {
        return to_.SetRaw(path, std::move(json));
    }
    dl::Operation<dl::DbReadResult> Get(const std::string& path, const dl::DbQuery& query,
                                        dl::CancellationHandle cancel) override {
        dl::DbQuery q = query;
        q.fields = nullptr;
        return to_.Get(path, q, std::move(cancel));
    }

private:
    dl::CloudDatabase& to_;
};

void LeaderboardTop10AsText(benchmark::State& state) {
    auto& board = TheBoard();
    board.SetInline(true);
    AsText text(*board.db);
    dl::CloudDatabase::SetCurrent(&text);
    for (auto _ : state) {
        const auto op = dl::Leaderboard::DownloadTopLeaderboard(kRows, false);
        Check(op.IsDone(), "top finished");
    }
    dl::CloudDatabase::SetCurrent(board.db.get());
    CheckPublished("top 10 as text");
}

// One entry's JSON text written (durably) and the top-10 snapshot read, each through the worker
// thread, waited for as the game's frame loop would (here by spinning on the operation).
void LeaderboardEmbeddedWriteThenTop10(benchmark::State& state) {
    auto& board = TheBoard();
    board.SetInline(false);
    const auto root = board.db->RootReference().Child("leaderboard");
    std::mt19937 rng(3);
    for (auto _ : state) {
        Row r{kOwnUid, static_cast<std::int64_t>(rng() % 1000000), 50000, "me"};
        const auto write = root.Child(kOwnUid).SetRawJsonValueAsync(EntryJson(r));
        const auto read = root.OrderByChild("highscore").LimitToLast(kRows).GetValueAsync();
        while (!read.IsDone())
            ;
        Check(write.IsDone() && write.Result().Ok(), "write");
        Check(read.Result().Ok() && read.Result().snapshot.children.size() == kRows &&
                  read.Result().snapshot.rawJson,
              "read");
    }
    board.SetInline(true);
}

struct Sqlite {
    dl::test::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* top = nullptr;
    sqlite3_stmt* upper = nullptr;
    sqlite3_stmt* lower = nullptr;

    void Exec(const char* sql) {
        Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0, sql);
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == 0,
              sql.c_str());
        return s;
    }
    Sqlite() {
        Check(sqlite3_open(dir.File("board.db").c_str(), &db) == SQLITE_OK, "open sqlite");
        Exec("PRAGMA journal_mode=WAL");
        Exec("CREATE TABLE leaderboard (uid TEXT PRIMARY KEY, highscore INTEGER, performance "
             "INTEGER, nickname TEXT, platform TEXT)");
        Exec("CREATE INDEX by_highscore ON leaderboard (highscore, uid)");
        sqlite3_stmt* write = Prepare("INSERT INTO leaderboard VALUES (?, ?, ?, ?, 'Android')");
        Exec("BEGIN");
        for (const auto& r : Rows()) {
            sqlite3_bind_text(write, 1, r.uid.data(), static_cast<int>(r.uid.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(write, 2, r.highscore);
            sqlite3_bind_int64(write, 3, r.performance);
            sqlite3_bind_text(write, 4, r.nickname.data(), static_cast<int>(r.nickname.size()),
                              SQLITE_STATIC);
            Check(sqlite3_step(write) == SQLITE_DONE, "sqlite fill");
            sqlite3_reset(write);
        }
        Exec("COMMIT");
        sqlite3_finalize(write);
        Exec("ANALYZE");
        const std::string columns =
            "SELECT uid, highscore, performance, nickname, platform FROM leaderboard ";
        top = Prepare(columns + "ORDER BY highscore DESC, uid DESC LIMIT ?");
        upper = Prepare(columns + "WHERE highscore >= ? ORDER BY highscore DESC, uid DESC LIMIT ?");
        lower = Prepare(columns + "WHERE highscore <= ? ORDER BY highscore DESC, uid DESC LIMIT ?");
    }
    ~Sqlite() {
        for (auto* s : {top, upper, lower})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

Sqlite& SqliteDb() {
    static Sqlite db;
    return db;
}

// The five columns, as the leaderboard publishes them.
struct Columns {
    std::vector<std::int64_t> highscores, performances;
    std::vector<std::string> nicknames, platforms, uids;
    void Clear() {
        highscores.clear();
        performances.clear();
        nicknames.clear();
        platforms.clear();
        uids.clear();
    }
    // Copies out every row of the query, or at most `take` of those not the player's.
    void Read(sqlite3_stmt* s, int take = kRows) {
        const auto text = [&](int i) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        };
        int taken = 0;
        while (taken < take && sqlite3_step(s) == SQLITE_ROW) {
            std::string uid = text(0);
            if (uid == kOwnUid)
                continue;
            highscores.push_back(sqlite3_column_int64(s, 1));
            performances.push_back(sqlite3_column_int64(s, 2));
            nicknames.push_back(text(3));
            platforms.push_back(text(4));
            uids.push_back(std::move(uid));
            ++taken;
        }
        sqlite3_reset(s);
    }
};

void SqliteTop10(benchmark::State& state) {
    auto& db = SqliteDb();
    Columns rows;
    sqlite3_bind_int(db.top, 1, kRows);
    for (auto _ : state) {
        rows.Clear();
        rows.Read(db.top);
        Check(rows.uids.size() == kRows, "sqlite top");
    }
}

// Both halves and the list around the player: the rows just above (here the top of those at or
// above, as the store's query answers), the player's own row, the rows just below.
void SqliteNear10(benchmark::State& state) {
    auto& db = SqliteDb();
    Columns rows;
    sqlite3_bind_int64(db.upper, 1, kOwnScore);
    sqlite3_bind_int(db.upper, 2, kRows);
    sqlite3_bind_int64(db.lower, 1, kOwnScore - 1);
    sqlite3_bind_int(db.lower, 2, kRows);
    for (auto _ : state) {
        rows.Clear();
        rows.Read(db.upper, kRows / 2 - 1);
        rows.highscores.push_back(kOwnScore);
        rows.performances.push_back(50000);
        rows.nicknames.emplace_back("me");
        rows.platforms.emplace_back("Android");
        rows.uids.push_back(kOwnUid);
        rows.Read(db.lower, kRows / 2);
        Check(rows.uids.size() == kRows, "sqlite near");
    }
}

#define BOARD_BENCH(fn)                                                                            \
    BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

BOARD_BENCH(LeaderboardTop10);
BOARD_BENCH(LeaderboardTop10AsText);
BOARD_BENCH(SqliteTop10);
BOARD_BENCH(LeaderboardNear10);
BOARD_BENCH(SqliteNear10);
BOARD_BENCH(LeaderboardEmbeddedWriteThenTop10);

} // namespace
