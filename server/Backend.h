#pragma once
// Where the cloud service keeps accounts, saves and leaderboard entries. Two kinds: the embedded
// storage engine (one process, a folder) and PostgreSQL (no state in the service, so several
// instances share one database). Every call is safe from several request threads at once.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloudstore/JsonTreeStore.h"

namespace dl::server {

using Json = nlohmann::json;

struct Account {
    std::string id;
    std::string email; // stored lower-cased; unique
    std::string displayName;
    std::string passwordHash; // argon2id, libsodium's string form
};

enum class Status {
    Ok,
    NotFound,    // no such account
    Conflict,    // the e-mail is taken
    Unsupported, // a path or query this backend does not serve
    Invalid,     // a value of the wrong shape for where it goes
    Unavailable, // the storage is down; try again later
};

using Children = std::vector<std::pair<std::string, Json>>;

class Backend {
public:
    virtual ~Backend() = default;

    virtual Status CreateAccount(const Account& account) = 0;
    virtual Status FindAccountByEmail(const std::string& email, Account& out) = 0;

    // The value at `path` (slash-separated, no leading slash); nothing when there is none.
    virtual Status Read(const std::string& path, std::optional<Json>& out) = 0;
    // The children of `path` selected and ordered as the query says.
    virtual Status Query(const std::string& path, const cloudstore::Query& query,
                         Children& out) = 0;
    // The same children as Query, appended to `out` as the JSON array the service answers
    // with: [{"key":K,"value":V},...]. The default goes through Query.
    virtual Status QueryText(const std::string& path, const cloudstore::Query& query,
                             std::string& out);
    // The same text, appended to `out`, handed to `reply` with the status, perhaps later: a
    // backend that can wait for its storage without holding the thread answers on the calling
    // thread's event loop (server/EventLoop.h). Called exactly once. The default answers at
    // once through QueryText.
    using TextReply = std::function<void(Status, std::string)>;
    virtual void QueryTextLater(const std::string& path, const cloudstore::Query& query,
                                std::string out, TextReply reply) {
        const Status status = QueryText(path, query, out);
        reply(status, std::move(out));
    }

    // Replaces the value at `path`; durable when it returns Ok.
    virtual Status Write(const std::string& path, const Json& value) = 0;
    // Whether WriteLater takes a write to `path` on an event loop without holding its thread.
    [[nodiscard]] virtual bool WritesLater(const std::string& path) const {
        (void)path;
        return false;
    }
    // The same write, its status handed to `reply` once it is durable, perhaps later on the
    // calling thread's event loop (as QueryTextLater). Called exactly once. The default writes
    // at once through Write.
    using StatusReply = std::function<void(Status)>;
    virtual void WriteLater(const std::string& path, const Json& value, StatusReply reply) {
        reply(Write(path, value));
    }

    // Replaces every child of `path` with the members of `children` at once (load tests and
    // restores, not requests). The default writes them one by one.
    virtual Status Seed(const std::string& path, const Json& children) {
        Status last = Write(path, nullptr);
        for (const auto& [key, value] : children.items())
            if (last == Status::Ok)
                last = Write(path + "/" + key, value);
        return last;
    }

    // False while the storage cannot be reached (the health check reports it).
    virtual bool Healthy() = 0;
};

// Appends {"key":K,"value":V} to a JSON array under way in `out` (after '[' or an element).
void AppendChild(std::string_view key, const Json& value, std::string& out);

} // namespace dl::server
