#include "server/PostgresBackend.h"

#include <cmath>
#include <limits>

#include <pqxx/pqxx>

#include "server/AccessRule.h"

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

void Prepare(pqxx::connection& c) {
    c.prepare("account_insert", "INSERT INTO accounts (id, email, display_name, password_hash) "
                                "VALUES ($1, $2, $3, $4) ON CONFLICT (email) DO NOTHING");
    c.prepare("account_by_email",
              "SELECT id, display_name, password_hash FROM accounts WHERE email = $1");
    c.prepare("save_get", "SELECT record FROM saves WHERE uid = $1");
    c.prepare("save_get_locked", "SELECT record FROM saves WHERE uid = $1 FOR UPDATE");
    c.prepare("save_put", "INSERT INTO saves (uid, record) VALUES ($1, $2) "
                          "ON CONFLICT (uid) DO UPDATE SET record = excluded.record");
    c.prepare("save_delete", "DELETE FROM saves WHERE uid = $1");
    c.prepare("entry_get", "SELECT uid, highscore, performance, nickname, platform FROM "
                           "leaderboard WHERE uid = $1");
    c.prepare("entry_put",
              "INSERT INTO leaderboard (uid, highscore, performance, nickname, platform) "
              "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (uid) DO UPDATE SET "
              "highscore = excluded.highscore, performance = excluded.performance, "
              "nickname = excluded.nickname, platform = excluded.platform");
    c.prepare("entry_delete", "DELETE FROM leaderboard WHERE uid = $1");
    c.prepare("entries_all", "SELECT uid, highscore, performance, nickname, platform FROM "
                             "leaderboard ORDER BY uid");
    // The ordered queries: one statement per column, range kind and direction, so each is an
    // index range scan. Parameters: the low bound, the high bound (where the range has them),
    // then the row limit.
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
            c.prepare(col + "_" + r.name + "_asc",
                      select + r.where + " ORDER BY " + col + " ASC NULLS FIRST, uid ASC" + limit);
            c.prepare(col + "_" + r.name + "_last",
                      select + r.where + " ORDER BY " + col + " DESC NULLS LAST, uid DESC" + limit);
        }
    }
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
            if (v.is_string())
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
    : url_(std::move(url)), free_(poolSize) {}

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
        pqxx::work w(c);
        const pqxx::result r = w.exec_prepared("account_insert", account.id, account.email,
                                               account.displayName, account.passwordHash);
        w.commit();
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
    if (!nullsIn && !numbersIn)
        return Status::Ok;
    std::string range;
    if (!numbersIn)
        range = "nulls";
    else if (!nullsIn)
        range = low && high ? "between" : low ? "from" : high ? "numbers_upto" : "numbers";
    else
        range = high ? "upto" : "all";
    const bool last = query.limitToLast.has_value();
    const long long limit =
        last ? static_cast<long long>(std::min<std::size_t>(*query.limitToLast, 1u << 20))
             : (1LL << 20);
    const std::string statement = query.orderByChild + "_" + range + (last ? "_last" : "_asc");

    Lease lease(*this);
    return WithConnection(lease, [&](pqxx::connection& c) {
        // One statement needs no transaction around it: one round trip, not three.
        pqxx::nontransaction w(c);
        const pqxx::result r = low && high ? w.exec_prepared(statement, *low, *high, limit)
                               : low       ? w.exec_prepared(statement, *low, limit)
                               : high      ? w.exec_prepared(statement, *high, limit)
                                           : w.exec_prepared(statement, limit);
        out.reserve(r.size());
        for (const auto& row : r)
            out.emplace_back(row[0].as<std::string>(), EntryToJson(row));
        if (last)
            std::reverse(out.begin(), out.end());
        return Status::Ok;
    });
}

Status PostgresBackend::Write(const std::string& path, const Json& value) {
    std::vector<std::string> parts;
    if (!SplitPath(path, parts) || parts.size() < 2)
        return Status::Unsupported;
    Lease lease(*this);
    if (parts[0] == "saves" && parts.size() == 2) {
        return WithConnection(lease, [&](pqxx::connection& c) {
            pqxx::work w(c);
            if (value.is_null())
                w.exec_prepared("save_delete", parts[1]);
            else
                w.exec_prepared("save_put", parts[1], value.dump());
            w.commit();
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
            pqxx::work w(c);
            if (value.is_null())
                w.exec_prepared("entry_delete", parts[1]);
            else
                w.exec_prepared("entry_put", parts[1], highscore, performance, nickname, platform);
            w.commit();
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
