#include "server/PostgresBackend.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <libpq-fe.h>
#include <pqxx/pqxx>

#include "cloudstore/JsonText.h"
#include "server/AccessRule.h"
#include "server/EventLoop.h"
#include "server/PgPipeline.h"
#include "server/PgWriteLanes.h"
#include "server/StageTrace.h"

namespace dl::server {

namespace {

constexpr int kSchemaVersion = 1;

// Keys order by byte value, as in the embedded store: the "C" collation.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS driftlane_schema (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
    "display_name TEXT NOT NULL, password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS saves (uid TEXT COLLATE \"C\" PRIMARY KEY, record TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS leaderboard (uid TEXT COLLATE \"C\" PRIMARY KEY, "
    "highscore BIGINT, performance BIGINT, nickname TEXT, platform TEXT)",
    "CREATE INDEX IF NOT EXISTS leaderboard_by_highscore ON leaderboard "
    "(highscore ASC NULLS FIRST, uid ASC)",
    "CREATE INDEX IF NOT EXISTS leaderboard_by_performance ON leaderboard "
    "(performance ASC NULLS FIRST, uid ASC)",
};

using Statements = std::vector<std::pair<std::string, std::string>>;

// Every statement the service runs, by name, prepared on every connection.
const Statements& AllStatements() {
    static const Statements all = [] {
        Statements s = {
            {"account_insert", "INSERT INTO accounts (id, email, display_name, password_hash) "
                               "VALUES ($1, $2, $3, $4) ON CONFLICT (email) DO NOTHING"},
            {"account_by_email",
             "SELECT id, display_name, password_hash FROM accounts WHERE email = $1"},
            {"save_get", "SELECT record FROM saves WHERE uid = $1"},
            {"save_get_locked", "SELECT record FROM saves WHERE uid = $1 FOR UPDATE"},
            {"save_put", "INSERT INTO saves (uid, record) VALUES ($1, $2) "
                         "ON CONFLICT (uid) DO UPDATE SET record = excluded.record"},
            {"save_delete", "DELETE FROM saves WHERE uid = $1"},
            {"entry_get", "SELECT uid, highscore, performance, nickname, platform FROM "
                          "leaderboard WHERE uid = $1"},
            {"entry_put",
             "INSERT INTO leaderboard (uid, highscore, performance, nickname, platform) "
             "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (uid) DO UPDATE SET "
             "highscore = excluded.highscore, performance = excluded.performance, "
             "nickname = excluded.nickname, platform = excluded.platform"},
            {"entry_delete", "DELETE FROM leaderboard WHERE uid = $1"},
            {"entries_all", "SELECT uid, highscore, performance, nickname, platform FROM "
                            "leaderboard ORDER BY uid"},
        };
        // The ordered queries: one statement per column, range kind and direction, so each is
        // an index range scan. Parameters: the low bound, the high bound (where the range has
        // them), then the row limit.
        for (const std::string col : {"highscore", "performance"}) {
            const std::string select =
                "SELECT uid, highscore, performance, nickname, platform FROM leaderboard WHERE ";
            struct Range {
                const char* name;
                std::string where;
                int params;
            };
            const Range ranges[] = {
                {"all", "TRUE", 0},
                {"nulls", col + " IS NULL", 0},
                {"numbers", col + " IS NOT NULL", 0},
                {"between", col + " >= $1 AND " + col + " <= $2", 2},
                {"from", col + " >= $1", 1},
                {"upto", "(" + col + " IS NULL OR " + col + " <= $1)", 1},
                {"numbers_upto", col + " <= $1", 1},
            };
            for (const Range& r : ranges) {
                const std::string limit = " LIMIT $" + std::to_string(r.params + 1);
                s.emplace_back(col + "_" + r.name + "_asc", select + r.where + " ORDER BY " + col +
                                                                " ASC NULLS FIRST, uid ASC" +
                                                                limit);
                s.emplace_back(col + "_" + r.name + "_last", select + r.where + " ORDER BY " + col +
                                                                 " DESC NULLS LAST, uid DESC" +
                                                                 limit);
            }
        }
        return s;
    }();
    return all;
}

// Plan every statement once for any parameters. Left to itself the planner plans the ordered
// queries afresh on every run: their generic plan, costed for an unknown LIMIT, looks dearer
// than a custom one, though it is the same index scan. An engine without the setting only
// loses the saving.
constexpr const char* kSessionSetup = "SET plan_cache_mode = force_generic_plan";

void Prepare(pqxx::connection& c) {
    try {
        pqxx::nontransaction w(c);
        w.exec(kSessionSetup);
    } catch (const pqxx::sql_error&) {
    }
    for (const auto& [name, sql] : AllStatements())
        c.prepare(name, sql);
}

// The same on a raw libpq connection (the pipelined ones), before pipeline mode.
bool PrepareRaw(PGconn* c) {
    if (PQsetClientEncoding(c, "UTF8") != 0)
        return false;
    PQclear(PQexec(c, kSessionSetup));
    for (const auto& [name, sql] : AllStatements()) {
        PGresult* r = PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            return false;
    }
    return true;
}

// One leaderboard row as {"key":K,"value":{...}}, members in the order the JSON library writes
// them (by name) and absent when null: the same text the embedded store answers with. The
// numbers are PostgreSQL's text of a BIGINT, already JSON.
void AppendEntryText(const char* uid, const char* highscore, const char* performance,
                     const char* nickname, const char* platform, std::string& out) {
    out += out.back() == '[' ? "{\"key\":" : ",{\"key\":";
    cloudstore::AppendJsonString(uid, out);
    out += ",\"value\":{";
    const std::size_t open = out.size();
    const auto member = [&](const char* name, const char* text, bool isString) {
        if (!text)
            return;
        if (out.size() != open)
            out += ',';
        out += name;
        if (isString)
            cloudstore::AppendJsonString(text, out);
        else
            out += text;
    };
    member("\"highscore\":", highscore, false);
    member("\"nickname\":", nickname, true);
    member("\"performance\":", performance, false);
    member("\"platform\":", platform, true);
    out += "}}";
}

Json EntryToJson(const pqxx::row& row) {
    Json entry = Json::object();
    if (!row[1].is_null())
        entry["highscore"] = row[1].as<long long>();
    if (!row[2].is_null())
        entry["performance"] = row[2].as<long long>();
    if (!row[3].is_null())
        entry["nickname"] = row[3].as<std::string>();
    if (!row[4].is_null())
        entry["platform"] = row[4].as<std::string>();
    return entry;
}

// A leaderboard entry holds two whole numbers and two texts, each of them optional.
bool EntryFromJson(const Json& value, std::optional<long long>& highscore,
                   std::optional<long long>& performance, std::optional<std::string>& nickname,
                   std::optional<std::string>& platform) {
    if (!value.is_object())
        return false;
    for (const auto& [key, v] : value.items()) {
        if (key == "highscore" || key == "performance") {
            auto& slot = key == "highscore" ? highscore : performance;
            if (v.is_number_integer())
                slot = v.get<long long>();
            else if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() &&
                     std::fabs(v.get<double>()) < 9.2e18)
                slot = static_cast<long long>(v.get<double>());
            else if (!v.is_null())
                return false;
        } else if (key == "nickname" || key == "platform") {
            auto& slot = key == "nickname" ? nickname : platform;
            // A PostgreSQL text cannot hold a NUL; libpq would cut the text short at it.
            if (v.is_string() && v.get_ref<const std::string&>().find('\0') == std::string::npos)
                slot = v.get<std::string>();
            else if (!v.is_null())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The integer range of a number bound: at or above `x` for a start, at or below for an end.
long long BoundToInteger(double x, bool isStart) {
    constexpr double kMax = 9.2233720368547e18;
    if (std::isnan(x))
        return isStart ? std::numeric_limits<long long>::max()
                       : std::numeric_limits<long long>::min();
    const double r = isStart ? std::ceil(x) : std::floor(x);
    if (r >= kMax)
        return std::numeric_limits<long long>::max();
    if (r <= -kMax)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}

// Which prepared statement answers an ordered query, with which parameters.
struct QueryPlan {
    std::string statement;
    std::vector<long long> params; // the low bound, the high bound (those the range has), the limit
    bool last = false;             // limitToLast: the statement reads backwards
    bool nothing = false;          // the bounds leave no value a column can hold
};

Status PlanQuery(const std::string& path, const cloudstore::Query& query, QueryPlan& plan) {
    if (path != "leaderboard" ||
        (query.orderByChild != "highscore" && query.orderByChild != "performance"))
        return Status::Unsupported;

    // Where the bounds fall in the order null < false < true < numbers < strings < objects,
    // for a column that holds only nulls and numbers.
    bool nullsIn = true, numbersIn = true;
    std::optional<long long> low, high;
    if (query.startAt) {
        const Json& s = *query.startAt;
        if (s.is_number())
            nullsIn = false, low = BoundToInteger(s.get<double>(), true);
        else if (s.is_boolean())
            nullsIn = false;
        else if (!s.is_null())
            nullsIn = numbersIn = false;
    }
    if (query.endAt) {
        const Json& e = *query.endAt;
        if (e.is_number())
            high = BoundToInteger(e.get<double>(), false);
        else if (e.is_null() || e.is_boolean())
            numbersIn = false;
    }
    if (!nullsIn && !numbersIn) {
        plan.nothing = true;
        return Status::Ok;
    }
    std::string range;
    if (!numbersIn)
        range = "nulls";
    else if (!nullsIn)
        range = low && high ? "between" : low ? "from" : high ? "numbers_upto" : "numbers";
    else
        range = high ? "upto" : "all";
    plan.last = query.limitToLast.has_value();
    plan.statement = query.orderByChild + "_" + range + (plan.last ? "_last" : "_asc");
    if (low && range != "nulls")
        plan.params.push_back(*low);
    if (high && range != "nulls")
        plan.params.push_back(*high);
    plan.params.push_back(
        plan.last ? static_cast<long long>(std::min<std::size_t>(*query.limitToLast, 1u << 20))
                  : (1LL << 20));
    return Status::Ok;
}

pqxx::result RunPlan(pqxx::connection& c, const QueryPlan& plan) {
    // One statement needs no transaction around it: one round trip, not three.
    pqxx::nontransaction w(c);
    const auto& p = plan.params;
    return p.size() == 3   ? w.exec_prepared(plan.statement, p[0], p[1], p[2])
           : p.size() == 2 ? w.exec_prepared(plan.statement, p[0], p[1])
                           : w.exec_prepared(plan.statement, p[0]);
}

unsigned long long NextBackendId() {
    static std::atomic<unsigned long long> next{1};
    return next++;
}

} // namespace

struct PostgresBackend::Connection {
    explicit Connection(const std::string& url) : c(url) { Prepare(c); }
    pqxx::connection c;
};

class PostgresBackend::Lease {
public:
    explicit Lease(PostgresBackend& owner) : owner_(owner), connection_(owner.Acquire()) {}
    ~Lease() { owner_.Release(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    [[nodiscard]] pqxx::connection* Get() const { return connection_ ? &connection_->c : nullptr; }
    // The connection failed: do not hand it out again.
    void Drop() { connection_.reset(); }

private:
    PostgresBackend& owner_;
    std::unique_ptr<Connection> connection_;
};

PostgresBackend::PostgresBackend(std::string url, int poolSize)
    : url_(std::move(url)), id_(NextBackendId()), free_(poolSize) {}

PostgresBackend::~PostgresBackend() = default;

std::unique_ptr<PostgresBackend> PostgresBackend::Open(const std::string& url, int poolSize,
                                                       std::string& error) {
    try {
        pqxx::connection c(url);
        // Two instances starting at once may race on CREATE ... IF NOT EXISTS; the loser
        // retries once the winner has committed.
        for (int attempt = 0;; ++attempt) {
            try {
                pqxx::work w(c);
                for (const char* statement : kSchema)
                    w.exec(statement);
                const pqxx::result version = w.exec("SELECT version FROM driftlane_schema");
                if (version.empty())
                    w.exec("INSERT INTO driftlane_schema (version) VALUES (" +
                           std::to_string(kSchemaVersion) + ")");
                else if (version[0][0].as<int>() > kSchemaVersion)
                    throw std::runtime_error("the database holds a newer schema (version " +
                                             version[0][0].as<std::string>() + ")");
                w.commit();
                break;
            } catch (const pqxx::sql_error&) {
                if (attempt >= 3)
                    throw;
            }
        }
    } catch (const std::exception& e) {
        error = std::string("PostgreSQL: ") + e.what();
        return nullptr;
    }
    return std::unique_ptr<PostgresBackend>(new PostgresBackend(url, poolSize < 1 ? 1 : poolSize));
}

std::unique_ptr<PostgresBackend::Connection> PostgresBackend::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || free_ > 0; });
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
    }
    --free_;
    lock.unlock();
    try {
        return std::make_unique<Connection>(url_);
    } catch (const std::exception&) {
        std::lock_guard relock(mutex_);
        ++free_;
        available_.notify_one();
        return nullptr;
    }
}

void PostgresBackend::Release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (connection && connection->c.is_open())
        idle_.push_back(std::move(connection));
    else
        ++free_;
    available_.notify_one();
}

// Runs `body` on a leased connection; a lost connection or a failed statement is Unavailable
// and the connection is not reused.
template <class Lease, class F> static Status WithConnection(Lease& lease, F&& body) {
    pqxx::connection* c = lease.Get();
    if (!c)
        return Status::Unavailable;
    try {
        return body(*c);
    } catch (const pqxx::broken_connection&) {
        lease.Drop();
        return Status::Unavailable;
    } catch (const std::exception&) {
        lease.Drop();
        return Status::Unavailable;
    }
}

Status PostgresBackend::CreateAccount(const Account& account) {
    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
        // One statement commits by itself: one round trip, not three.
        pqxx::nontransaction w(c);
        const pqxx::result r = w.exec_prepared("account_insert", account.id, account.email,
                                               account.displayName, account.passwordHash);
        return r.affected_rows() == 1 ? Status::Ok : Status::Conflict;
    });
}

Status PostgresBackend::FindAccountByEmail(const std::string& email, Account& out) {
    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
        // One statement needs no transaction around it: one round trip, not three.
        pqxx::nontransaction w(c);
        const pqxx::result r = w.exec_prepared("account_by_email", email);
        if (r.empty())
            return Status::NotFound;
        out.id = r[0][0].as<std::string>();
        out.email = email;
        out.displayName = r[0][1].as<std::string>();
        out.passwordHash = r[0][2].as<std::string>();
        return Status::Ok;
    });
}

Status PostgresBackend::Read(const std::string& path, std::optional<Json>& out) {
    std::vector<std::string> parts;
    if (!SplitPath(path, parts) || parts.empty())
        return Status::Unsupported;
    out.reset();
    Lease lease(*this);
    if (parts[0] == "saves" && (parts.size() == 2 || parts.size() == 3)) {
        return WithConnection(lease, [&](pqxx::connection& c) {
            // One statement needs no transaction around it: one round trip, not three.
            pqxx::nontransaction w(c);
            const pqxx::result r = w.exec_prepared("save_get", parts[1]);
            if (r.empty())
                return Status::Ok;
            Json record = Json::parse(r[0][0].as<std::string>(), nullptr, false);
            if (record.is_discarded())
                return Status::Unavailable;
            if (parts.size() == 2)
                out = std::move(record);
            else if (record.is_object() && record.contains(parts[2]))
                out = record[parts[2]];
            return Status::Ok;
        });
    }
    if (parts[0] == "leaderboard" && parts.size() <= 2) {
        return WithConnection(lease, [&](pqxx::connection& c) {
            // One statement needs no transaction around it: one round trip, not three.
            pqxx::nontransaction w(c);
            if (parts.size() == 2) {
                const pqxx::result r = w.exec_prepared("entry_get", parts[1]);
                if (!r.empty())
                    out = EntryToJson(r[0]);
                return Status::Ok;
            }
            const pqxx::result r = w.exec_prepared("entries_all");
            if (r.empty())
                return Status::Ok;
            Json all = Json::object();
            for (const auto& row : r)
                all[row[0].as<std::string>()] = EntryToJson(row);
            out = std::move(all);
            return Status::Ok;
        });
    }
    return Status::Unsupported;
}

Status PostgresBackend::Query(const std::string& path, const cloudstore::Query& query,
                              Children& out) {
    out.clear();
    QueryPlan plan;
    const Status planned = PlanQuery(path, query, plan);
    if (planned != Status::Ok || plan.nothing)
        return planned;
    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
        const pqxx::result r = RunPlan(c, plan);
        out.reserve(r.size());
        for (const auto& row : r)
            out.emplace_back(row[0].as<std::string>(), EntryToJson(row));
        if (plan.last)
            std::reverse(out.begin(), out.end());
        return Status::Ok;
    });
}

Status PostgresBackend::QueryText(const std::string& path, const cloudstore::Query& query,
                                  std::string& out) {
    QueryPlan plan;
    const Status planned = PlanQuery(path, query, plan);
    if (planned != Status::Ok)
        return planned;
    if (plan.nothing) {
        out += "[]";
        return Status::Ok;
    }
    Lease lease(*this);
    const std::size_t start = out.size();
    const Status status = WithConnection(lease, [&](pqxx::connection& c) {
        const pqxx::result r = RunPlan(c, plan);
        const auto text = [&](const pqxx::row& row, int i) {
            return row[i].is_null() ? nullptr : row[i].c_str();
        };
        out += '[';
        const auto n = static_cast<pqxx::result::difference_type>(r.size());
        for (pqxx::result::difference_type k = 0; k < n; ++k) {
            const pqxx::row row = r[plan.last ? n - 1 - k : k];
            AppendEntryText(row[0].c_str(), text(row, 1), text(row, 2), text(row, 3), text(row, 4),
                            out);
        }
        out += ']';
        return Status::Ok;
    });
    if (status != Status::Ok)
        out.resize(start);
    return status;
}

void PostgresBackend::QueryTextLater(const std::string& path, const cloudstore::Query& query,
                                     std::string out, TextReply reply) {
    boost::asio::io_context* loop = CurrentLoop();
    QueryPlan plan;
    const Status planned = PlanQuery(path, query, plan);
    if (!loop || planned != Status::Ok || plan.nothing) {
        const Status status = QueryText(path, query, out);
        return reply(status, std::move(out));
    }
    std::vector<PgPipeline::Param> params;
    params.reserve(plan.params.size());
    for (long long p : plan.params)
        params.emplace_back(std::to_string(p));
    const bool last = plan.last;
    std::shared_ptr<StageTrace> trace = StageTrace::Current();
    if (trace)
        trace->Stamp(StageTrace::Parsed);
    PipelineFor(*loop).Send(std::move(plan.statement), std::move(params),
                            [out = std::move(out), reply = std::move(reply), last,
                             trace = std::move(trace)](const PGresult* r) mutable {
                                if (trace) {
                                    trace->StampAt(StageTrace::Sent, StageTrace::BatchSentAt());
                                    trace->Stamp(StageTrace::Answered);
                                }
                                if (!r || PQnfields(r) != 5)
                                    return reply(Status::Unavailable, std::move(out));
                                const int n = PQntuples(r);
                                const auto text = [&](int row, int i) {
                                    return PQgetisnull(r, row, i) ? nullptr : PQgetvalue(r, row, i);
                                };
                                out += '[';
                                for (int k = 0; k < n; ++k) {
                                    const int row = last ? n - 1 - k : k;
                                    AppendEntryText(PQgetvalue(r, row, 0), text(row, 1),
                                                    text(row, 2), text(row, 3), text(row, 4), out);
                                }
                                out += ']';
                                reply(Status::Ok, std::move(out));
                            });
}

namespace {

// The pipelines of one event loop, one a backend, owned by the loop: they close when it is
// destroyed, before the machinery they wait on.
class LoopPipelines : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;
    explicit LoopPipelines(boost::asio::execution_context& owner) : service(owner) {}
    void shutdown() override { pipelines.clear(); }
    std::unordered_map<unsigned long long, std::unique_ptr<PgPipeline>> pipelines;
};

} // namespace

PgPipeline& PostgresBackend::PipelineFor(boost::asio::io_context& loop) {
    std::unique_ptr<PgPipeline>& p = boost::asio::use_service<LoopPipelines>(loop).pipelines[id_];
    if (!p)
        p = std::make_unique<PgPipeline>(loop, url_, PrepareRaw,
                                         std::numeric_limits<std::size_t>::max(),
                                         PgPipeline::Sharing::Identical);
    return *p;
}

namespace {

// Where a write lane hands a loop its answers. The replies stay here, on the loop, and the
// lane carries only a number: a reply (and the connection it answers) never outlives its loop,
// however long the lane takes. The loop is kept running while replies are owed, and a lane
// never posts to a loop that has gone.
class LoopReplies : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;
    struct Handle {
        std::mutex mutex;
        boost::asio::io_context* loop = nullptr; // null once the loop is being destroyed
    };
    explicit LoopReplies(boost::asio::execution_context& owner)
        : service(owner), handle(std::make_shared<Handle>()) {
        handle->loop = &static_cast<boost::asio::io_context&>(owner);
    }
    void shutdown() override {
        {
            std::lock_guard lock(handle->mutex);
            handle->loop = nullptr;
        }
        owed_.clear(); // dropped unanswered, as the loop's other handlers are
        running_.reset();
    }
    // On the loop: the number the answer comes back with.
    std::uint64_t Expect(Backend::StatusReply reply) {
        if (owed_.empty())
            running_.emplace(handle->loop->get_executor());
        owed_.emplace(++last_, std::move(reply));
        return last_;
    }
    // From any thread: the answer to `number`, run on the loop.
    static void Answer(const std::shared_ptr<Handle>& handle, LoopReplies* self,
                       std::uint64_t number, Status status,
                       std::shared_ptr<StageTrace> trace = nullptr) {
        std::lock_guard lock(handle->mutex);
        if (!handle->loop)
            return;
        boost::asio::post(*handle->loop, [self, number, status, trace = std::move(trace)] {
            if (trace)
                trace->Stamp(StageTrace::OnLoop);
            const auto it = self->owed_.find(number);
            if (it == self->owed_.end())
                return;
            Backend::StatusReply reply = std::move(it->second);
            self->owed_.erase(it);
            if (self->owed_.empty())
                self->running_.reset();
            reply(status);
        });
    }

    std::shared_ptr<Handle> handle;

private:
    std::unordered_map<std::uint64_t, Backend::StatusReply> owed_;
    std::uint64_t last_ = 0;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
        running_;
};

// Each commit waits for a disk flush, and a connection's writes wait for its commit in flight:
// with four lanes of three connections a write nearly always finds a connection free (unless
// its own row is still being committed), and PostgreSQL flushes the commits of connections
// that commit together in one go.
constexpr std::size_t kWriteLanes = 4;
constexpr std::size_t kWriteConnections = 3;

} // namespace

PgWriteLanes& PostgresBackend::Lanes() {
    std::call_once(lanesStarted_, [this] {
        lanes_ = std::make_unique<PgWriteLanes>(url_, PrepareRaw, kWriteLanes, kWriteConnections);
    });
    return *lanes_;
}

bool PostgresBackend::WritesLater(const std::string& path) const {
    std::vector<std::string> parts;
    return SplitPath(path, parts) && parts.size() == 2 &&
           (parts[0] == "saves" || parts[0] == "leaderboard");
}

void PostgresBackend::WriteLater(const std::string& path, const Json& value, StatusReply reply) {
    boost::asio::io_context* loop = CurrentLoop();
    std::vector<std::string> parts;
    if (!loop || !WritesLater(path) || !SplitPath(path, parts))
        return reply(Write(path, value));
    std::string statement;
    std::vector<PgPipeline::Param> params{parts[1]};
    if (parts[0] == "saves") {
        statement = value.is_null() ? "save_delete" : "save_put";
        if (!value.is_null())
            params.emplace_back(value.dump());
    } else if (value.is_null()) {
        statement = "entry_delete";
    } else {
        std::optional<long long> highscore, performance;
        std::optional<std::string> nickname, platform;
        if (!EntryFromJson(value, highscore, performance, nickname, platform))
            return reply(Status::Invalid);
        statement = "entry_put";
        const auto number = [](const std::optional<long long>& n) {
            return n ? PgPipeline::Param(std::to_string(*n)) : std::nullopt;
        };
        params.push_back(number(highscore));
        params.push_back(number(performance));
        params.push_back(std::move(nickname));
        params.push_back(std::move(platform));
    }
    LoopReplies& replies = boost::asio::use_service<LoopReplies>(*loop);
    const std::uint64_t number = replies.Expect(std::move(reply));
    // Rows are locked table by table, user by user, in every batch of every instance.
    std::string row = parts[0] + '/' + parts[1];
    std::shared_ptr<StageTrace> trace = StageTrace::Current();
    if (trace)
        trace->Stamp(StageTrace::Parsed);
    auto answer = [self = &replies, handle = replies.handle, number,
                   trace = std::move(trace)](const PGresult* r) {
        if (trace) {
            trace->StampAt(StageTrace::Sent, StageTrace::BatchSentAt());
            trace->Stamp(StageTrace::Answered);
        }
        LoopReplies::Answer(
            handle, self, number,
            r && PQresultStatus(r) == PGRES_COMMAND_OK ? Status::Ok : Status::Unavailable, trace);
    };
    // Answered once the batch it went out in has committed (durably: synchronous_commit).
    // Each of these sets the row's whole value (a save, an entry, or their removal): one
    // queued behind another of its row takes that one's place.
    Lanes().Send(row, std::move(statement), std::move(params), std::move(answer), row, true);
}

Status PostgresBackend::Write(const std::string& path, const Json& value) {
    std::vector<std::string> parts;
    if (!SplitPath(path, parts) || parts.size() < 2)
        return Status::Unsupported;
    Lease lease(*this);
    if (parts[0] == "saves" && parts.size() == 2) {
        return WithConnection(lease, [&](pqxx::connection& c) {
            // One statement commits by itself (durably) before the answer comes back.
            pqxx::nontransaction w(c);
            if (value.is_null())
                w.exec_prepared("save_delete", parts[1]);
            else
                w.exec_prepared("save_put", parts[1], value.dump());
            return Status::Ok;
        });
    }
    if (parts[0] == "saves" && parts.size() == 3) {
        // One member of the record: read, change and write back under the row's lock.
        return WithConnection(lease, [&](pqxx::connection& c) {
            pqxx::work w(c);
            const pqxx::result r = w.exec_prepared("save_get_locked", parts[1]);
            Json record = Json::object();
            if (!r.empty()) {
                record = Json::parse(r[0][0].as<std::string>(), nullptr, false);
                if (record.is_discarded() || !record.is_object())
                    record = Json::object();
            }
            if (value.is_null())
                record.erase(parts[2]);
            else
                record[parts[2]] = value;
            w.exec_prepared("save_put", parts[1], record.dump());
            w.commit();
            return Status::Ok;
        });
    }
    if (parts[0] == "leaderboard" && parts.size() == 2) {
        std::optional<long long> highscore, performance;
        std::optional<std::string> nickname, platform;
        if (!value.is_null() && !EntryFromJson(value, highscore, performance, nickname, platform))
            return Status::Invalid;
        return WithConnection(lease, [&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            if (value.is_null())
                w.exec_prepared("entry_delete", parts[1]);
            else
                w.exec_prepared("entry_put", parts[1], highscore, performance, nickname, platform);
            return Status::Ok;
        });
    }
    return Status::Unsupported;
}

Status PostgresBackend::Seed(const std::string& path, const Json& children) {
    if (path != "leaderboard" || !children.is_object())
        return Status::Unsupported;
    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec("DELETE FROM leaderboard");
        for (const auto& [key, value] : children.items()) {
            std::optional<long long> highscore, performance;
            std::optional<std::string> nickname, platform;
            if (!EntryFromJson(value, highscore, performance, nickname, platform))
                return Status::Invalid;
            w.exec_prepared("entry_put", key, highscore, performance, nickname, platform);
        }
        w.commit();
        return Status::Ok;
    });
}

bool PostgresBackend::Healthy() {
    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
               pqxx::nontransaction w(c);
               w.exec("SELECT 1");
               return Status::Ok;
           }) == Status::Ok;
}

} // namespace dl::server
