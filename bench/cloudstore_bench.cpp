// The cloud store against SQLite on the same 100,000 leaderboard rows: the top 10 by a child,
// both halves of the "near" list (startAt V limitToLast 10; endAt V-1 limitToLast 10) and one
// write, in memory, logged without fsync and durable (alone, and eight writers at once). SQLite
// runs the same queries through its C API with prepared statements and an index on (value, key);
// its durable write is a WAL commit with synchronous=FULL. Both sides hand back whole rows without
// copying them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>

#include "cloudstore/JsonTreeStore.h"
#include "support/TempDir.h"

namespace {

using dl::cloudstore::Json;
using dl::cloudstore::JsonTreeStore;
using dl::cloudstore::Query;
using dl::cloudstore::StoreError;
using dl::cloudstore::StoreOptions;

// Times two stores on identical data. A store is filled from a fixed-seed table when a benchmark
// first asks for it, before that benchmark's timed loop; later benchmarks reuse the same
// function-local static instance, so writes made by one are seen by those that run after it. Query
// benchmarks prepare their query once and check in the loop that ten rows came back. Write
// benchmarks replace entries of existing players, which keeps the row count at 100,000. A failed
// check aborts the run.
constexpr int kEntries = 100000;
constexpr std::int64_t kMedianScore = 500000; // scores are uniform in [0, 1,000,000)

// Zero padding makes text order agree with numeric order: 42 gives u000042. For i below kEntries
// the result is seven characters and a terminator, well inside buf.
std::string Uid(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "u%06d", i);
    return buf;
}

struct Row {
    std::string uid;
    std::int64_t highscore, performance;
};

// Built once, on the first call, from a fixed seed, so both stores are filled with the same scores
// in each run. Callers that change a score work on a copy of the row.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::mt19937_64 rng(42);
        std::vector<Row> r;
        for (int i = 0; i < kEntries; ++i)
            r.push_back({Uid(i), static_cast<std::int64_t>(rng() % 1000000),
                         static_cast<std::int64_t>(rng() % 100000)});
        return r;
    }();
    return rows;
}

// The uid is left out because it is the key in the path. The nickname is put together as in
// Sqlite::Write, so both sides store the same text.
Json Entry(const Row& r) {
    return {{"highscore", r.highscore},
            {"performance", r.performance},
            {"nickname", "player " + r.uid},
            {"platform", "Android"}};
}

// Unlike assert, this also runs in builds with NDEBUG, which matters because the checked
// expressions do the work being measured.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "cloudstore bench: %s\n", what);
        std::abort();
    }
}

void Fill(JsonTreeStore& store) {
    std::optional<StoreError> error;
    for (const auto& r : Rows())
        Check(store.Set("leaderboard/" + r.uid, Entry(r), error), "fill");
    // Build both indexes, as the leaderboard screen's filters would.
    for (const char* child : {"highscore", "performance"}) {
        Query q;
        q.orderByChild = child;
        q.limitToLast = 1;
        store.VisitChildren("leaderboard", q, [](std::string_view, const Json&) {});
    }
}

JsonTreeStore& MemoryStore() {
    static const auto store = [] {
        auto s = JsonTreeStore::InMemory();
        Fill(*s);
        return s;
    }();
    return *store;
}

// A store on disk; filled without fsync, then reopened as asked.
struct DiskStore {
    // Declared before store and so destroyed after it: the store closes while its directory object
    // still exists.
    dl::test::TempDir dir;
    std::unique_ptr<JsonTreeStore> store;
    explicit DiskStore(bool sync) {
        std::optional<StoreError> error;
        StoreOptions fast;
        fast.syncEachWrite = false;
        // 1 TiB, far more than the fill writes, so compaction is left to the explicit Compact call
        // below.
        fast.compactAfterBytes = 1ull << 40;
        {
            // The inner scope destroys this first store before the same directory is opened again.
            auto s = JsonTreeStore::Open(dir.Path(), error, fast);
            Check(s != nullptr, "open");
            Fill(*s);
            Check(s->Compact(error), "compact");
        }
        StoreOptions options;
        options.syncEachWrite = sync;
        store = JsonTreeStore::Open(dir.Path(), error, options);
        Check(store != nullptr, "reopen");
        Fill(*store); // rebuilds the indexes (and rewrites the rows once)
    }
};

struct Sqlite {
    dl::test::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* top = nullptr;
    sqlite3_stmt* upper = nullptr;
    sqlite3_stmt* lower = nullptr;
    sqlite3_stmt* write = nullptr;

    void Exec(const char* sql) {
        Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0, sql);
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) == 0, sql);
        return s;
    }
    Sqlite() {
        Check(sqlite3_open(dir.File("board.db").c_str(), &db) == SQLITE_OK, "open sqlite");
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE leaderboard (uid TEXT PRIMARY KEY, highscore INTEGER, performance "
             "INTEGER, nickname TEXT, platform TEXT)");
        // With uid as the second column, a backward walk of the index already yields highscore
        // DESC, uid DESC, so the queries need no sort and can stop at the LIMIT.
        Exec("CREATE INDEX by_highscore ON leaderboard (highscore, uid)");
        Exec("CREATE INDEX by_performance ON leaderboard (performance, uid)");
        write = Prepare("INSERT OR REPLACE INTO leaderboard VALUES (?, ?, ?, ?, ?)");
        // One transaction around the whole fill avoids a synced commit for each of the 100,000
        // rows.
        Exec("BEGIN");
        for (const auto& r : Rows())
            Write(r);
        Exec("COMMIT");
        Exec("ANALYZE");
        const char* columns = "SELECT uid, highscore, performance, nickname, platform FROM "
                              "leaderboard ";
        top = Prepare((std::string(columns) + "ORDER BY highscore DESC, uid DESC LIMIT ?").c_str());
        // Descending order with a LIMIT is the SQL form of limitToLast: of the rows at or above
        // the bound, the ten highest.
        upper = Prepare((std::string(columns) +
                         "WHERE highscore >= ? ORDER BY highscore DESC, uid DESC LIMIT ?")
                            .c_str());
        lower = Prepare((std::string(columns) +
                         "WHERE highscore <= ? ORDER BY highscore DESC, uid DESC LIMIT ?")
                            .c_str());
    }
    ~Sqlite() {
        // Statements go first, as sqlite3_close refuses a connection that still has unfinalized
        // ones. Finalizing a null statement does nothing.
        for (auto* s : {top, upper, lower, write})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    void Write(const Row& r) {
        const std::string nick = "player " + r.uid;
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so r and nick must live
        // until the step is done. Parameters count from 1, while the result columns in Run count
        // from 0.
        sqlite3_bind_text(write, 1, r.uid.data(), static_cast<int>(r.uid.size()), SQLITE_STATIC);
        sqlite3_bind_int64(write, 2, r.highscore);
        sqlite3_bind_int64(write, 3, r.performance);
        sqlite3_bind_text(write, 4, nick.data(), static_cast<int>(nick.size()), SQLITE_STATIC);
        sqlite3_bind_text(write, 5, "Android", 7, SQLITE_STATIC);
        Check(sqlite3_step(write) == SQLITE_DONE, "sqlite write");
        sqlite3_reset(write);
    }
    // Runs a query and touches each row's columns, as a reader of the rows would.
    static int Run(sqlite3_stmt* s) {
        int rows = 0;
        // An error ends the loop just as the last row does; callers notice it through the row
        // count.
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 3));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 4));
            ++rows;
        }
        // Rewinds the statement but keeps its bindings, which is why callers can bind once ahead
        // of their loop.
        sqlite3_reset(s);
        return rows;
    }
};

Sqlite& SqliteDb() {
    static Sqlite db;
    return db;
}

int RunQuery(const JsonTreeStore& store, const Query& q) {
    int rows = 0;
    store.VisitChildren("leaderboard", q, [&](std::string_view key, const Json& value) {
        benchmark::DoNotOptimize(key.data());
        benchmark::DoNotOptimize(&value);
        ++rows;
    });
    return rows;
}

// The order is ascending by score, so the last ten are the highest. The near benchmarks add one
// bound to this query.
Query Top10() {
    Query q;
    q.orderByChild = "highscore";
    q.limitToLast = 10;
    return q;
}

void CloudStoreTop10(benchmark::State& state) {
    const auto& store = MemoryStore();
    const Query q = Top10();
    for (auto _ : state)
        Check(RunQuery(store, q) == 10, "top 10");
}

void CloudStoreNearUpper(benchmark::State& state) {
    const auto& store = MemoryStore();
    Query q = Top10();
    q.startAt = static_cast<double>(kMedianScore);
    for (auto _ : state)
        Check(RunQuery(store, q) == 10, "upper");
}

void CloudStoreNearLower(benchmark::State& state) {
    const auto& store = MemoryStore();
    Query q = Top10();
    // Scores are whole numbers, so ending at 499,999 leaves neither a gap nor an overlap with the
    // upper half, which starts at 500,000.
    q.endAt = static_cast<double>(kMedianScore - 1);
    for (auto _ : state)
        Check(RunQuery(store, q) == 10, "lower");
}

// Writes a random player's entry with a new score. The values are made ahead in batches, so
// the loop times the store's work only (no timer pauses, which cost more than a write).
void CloudStoreWrite(benchmark::State& state, JsonTreeStore& store) {
    // Threads get different seeds, so parallel writers follow different sequences of players and
    // scores.
    std::mt19937 rng(1 + static_cast<unsigned>(state.thread_index()));
    std::optional<StoreError> error;
    std::vector<std::pair<std::string, Json>> batch;
    std::size_t next = 0;
    const auto refill = [&] {
        batch.clear();
        for (int i = 0; i < 4096; ++i) {
            // A copy, because Rows() is shared by the threads and must stay as it was built.
            Row r = Rows()[rng() % kEntries];
            r.highscore = static_cast<std::int64_t>(rng() % 1000000);
            batch.emplace_back("leaderboard/" + r.uid, Entry(r));
        }
        next = 0;
    };
    refill();
    for (auto _ : state) {
        if (next == batch.size()) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        auto& [path, value] = batch[next++];
        // Moving leaves the batch entry spent; next has already passed it, and refill clears the
        // batch before reuse.
        Check(store.Set(path, std::move(value), error), "write");
    }
}

void CloudStoreWriteInMemory(benchmark::State& state) {
    CloudStoreWrite(state, MemoryStore());
}

void CloudStoreWriteLoggedNoSync(benchmark::State& state) {
    static DiskStore disk(false);
    CloudStoreWrite(state, *disk.store);
}

// Shared by the one-writer and eight-writer benchmarks, so it is filled once. Initialisation of a
// local static is thread-safe: when eight threads arrive first, one builds and the others wait.
JsonTreeStore& DurableStore() {
    static DiskStore disk(true);
    return *disk.store;
}

void CloudStoreWriteDurable(benchmark::State& state) {
    CloudStoreWrite(state, DurableStore());
}

// Eight writers at once: their writes share log writes and fsyncs (group commit), so the time
// per write (real time over all threads' writes) falls well below one fsync.
void CloudStoreWriteDurable8Writers(benchmark::State& state) {
    CloudStoreWrite(state, DurableStore());
    state.SetItemsProcessed(state.iterations());
}

void CloudSqliteTop10(benchmark::State& state) {
    auto& db = SqliteDb();
    sqlite3_bind_int(db.top, 1, 10);
    for (auto _ : state)
        Check(Sqlite::Run(db.top) == 10, "sqlite top");
}

void CloudSqliteNearUpper(benchmark::State& state) {
    auto& db = SqliteDb();
    sqlite3_bind_int64(db.upper, 1, kMedianScore);
    sqlite3_bind_int(db.upper, 2, 10);
    for (auto _ : state)
        Check(Sqlite::Run(db.upper) == 10, "sqlite upper");
}

void CloudSqliteNearLower(benchmark::State& state) {
    auto& db = SqliteDb();
    sqlite3_bind_int64(db.lower, 1, kMedianScore - 1);
    sqlite3_bind_int(db.lower, 2, 10);
    for (auto _ : state)
        Check(Sqlite::Run(db.lower) == 10, "sqlite lower");
}

void CloudSqliteWriteDurable(benchmark::State& state) {
    auto& db = SqliteDb();
    // Seed 1 is also what thread 0 of CloudStoreWrite uses, and the draws come in the same order,
    // so both sides write the same sequence of players and scores.
    std::mt19937 rng(1);
    for (auto _ : state) {
        Row r = Rows()[rng() % kEntries];
        r.highscore = static_cast<std::int64_t>(rng() % 1000000);
        db.Write(r); // one autocommit transaction: a WAL commit with synchronous=FULL
    }
}

void CloudSqliteWriteNoSync(benchmark::State& state) {
    auto& db = SqliteDb();
    // The setting belongs to the shared connection, so it is put back after the loop for
    // CloudSqliteWriteDurable, which is registered later.
    db.Exec("PRAGMA synchronous=OFF");
    std::mt19937 rng(2);
    for (auto _ : state) {
        Row r = Rows()[rng() % kEntries];
        r.highscore = static_cast<std::int64_t>(rng() % 1000000);
        db.Write(r);
    }
    db.Exec("PRAGMA synchronous=FULL");
}

#define CLOUD_BENCH(fn)                                                                            \
    BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

// Benchmarks run in registration order by default, so the queries see the stores as filled, before
// the writes change any scores.
CLOUD_BENCH(CloudStoreTop10);
CLOUD_BENCH(CloudSqliteTop10);
CLOUD_BENCH(CloudStoreNearUpper);
CLOUD_BENCH(CloudSqliteNearUpper);
CLOUD_BENCH(CloudStoreNearLower);
CLOUD_BENCH(CloudSqliteNearLower);
CLOUD_BENCH(CloudStoreWriteInMemory);
CLOUD_BENCH(CloudStoreWriteLoggedNoSync);
CLOUD_BENCH(CloudSqliteWriteNoSync);
CLOUD_BENCH(CloudStoreWriteDurable);
CLOUD_BENCH(CloudStoreWriteDurable8Writers)->Threads(8)->UseRealTime();
CLOUD_BENCH(CloudSqliteWriteDurable);

} // namespace
