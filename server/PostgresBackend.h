#pragma once
// PostgreSQL as the service's backend: accounts, saves and leaderboard entries in three tables,
// the schema created or migrated at start, prepared statements on a small pool of connections.
// The service keeps no state of its own beside it, so any number of instances can share one
// database. Portable SQL only: what a distributed PostgreSQL-compatible engine also runs.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Backend.h"

namespace boost::asio {
class io_context;
}

namespace dl::server {

class PgPipeline;
class PgWriteLanes;

class PostgresBackend : public Backend {
public:
    // Connects once to create or migrate the schema; nothing (with the reason) when it cannot.
    static std::unique_ptr<PostgresBackend> Open(const std::string& url, int poolSize,
                                                 std::string& error);
    ~PostgresBackend() override;

    Status CreateAccount(const Account& account) override;
    Status FindAccountByEmail(const std::string& email, Account& out) override;
    Status Read(const std::string& path, std::optional<Json>& out) override;
    Status Query(const std::string& path, const cloudstore::Query& query, Children& out) override;
    // Straight from the rows to the answer's text.
    Status QueryText(const std::string& path, const cloudstore::Query& query,
                     std::string& out) override;
    // On a loop thread: through that loop's own pipelined connection, the thread never waiting.
    void QueryTextLater(const std::string& path, const cloudstore::Query& query, std::string out,
                        TextReply reply) override;
    Status Write(const std::string& path, const Json& value) override;
    // A whole save or a leaderboard entry: one statement, so on a loop thread it goes to one
    // of a few write lanes (PgWriteLanes: a thread with a few pipelined connections; the lane
    // chosen by the row, the connection by what is in flight, so no two of them ever wait for
    // each other's locks), committed with the writes that arrive with it, and answered on the
    // loop once durable. A member of a save is read and
    // written back under a lock, on a pooled connection.
    [[nodiscard]] bool WritesLater(const std::string& path) const override;
    void WriteLater(const std::string& path, const Json& value, StatusReply reply) override;
    // The leaderboard only, in batches inside one transaction.
    Status Seed(const std::string& path, const Json& children) override;
    bool Healthy() override;

private:
    struct Connection; // one libpqxx connection with our statements prepared
    class Lease;
    friend class Lease;

    PostgresBackend(std::string url, int poolSize);
    // A connection for one request; null when the database cannot be reached.
    std::unique_ptr<Connection> Acquire();
    void Release(std::unique_ptr<Connection> connection);
    PgPipeline& PipelineFor(boost::asio::io_context& loop);
    PgWriteLanes& Lanes();

    std::string url_;
    unsigned long long id_; // tells this backend's pipeline on a loop from another's
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int free_ = 0; // connections that may still be handed out (idle or not yet opened)
    std::once_flag lanesStarted_;
    std::unique_ptr<PgWriteLanes> lanes_; // started on the first write from a loop
};

} // namespace dl::server
