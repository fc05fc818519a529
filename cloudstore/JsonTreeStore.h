#pragma once
// The cloud's storage engine: one JSON tree kept in memory, made durable by a write-ahead log
// in its own folder (every write appended and fsync'd before Set returns; compaction into a
// snapshot written atomically; recovery that ignores a torn last record). It knows nothing of
// the game: the embedded cloud database (services/) and the cloud service (server/) share it.
//
// Paths are slash-separated child names ("leaderboard/u123"), empty for the root. Children are
// ordered as platform/CloudDatabase.h says; an ordered index per queried child (built on first
// use and kept up to date by writes) answers a query without a scan.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace dl::cloudstore {

using Json = nlohmann::json;

struct Query {
    std::string orderByChild;
    std::optional<Json> startAt; // inclusive
    std::optional<Json> endAt;   // inclusive
    std::optional<std::size_t> limitToLast;
};

struct StoreError {
    std::string message;
};

class JsonTreeStore {
public:
    virtual ~JsonTreeStore() = default;

    // Opens (creating when absent) the store in `dir`, replaying snapshot and log.
    static std::unique_ptr<JsonTreeStore> Open(const std::filesystem::path& dir,
                                               std::optional<StoreError>& error);
    // A store with no files, for tests and benchmarks that do not measure durability.
    static std::unique_ptr<JsonTreeStore> InMemory();

    // The value at `path`, or nothing.
    [[nodiscard]] virtual std::optional<Json> Get(const std::string& path) const = 0;
    // The children of `path` selected and ordered by `query`.
    [[nodiscard]] virtual std::vector<std::pair<std::string, Json>>
    Children(const std::string& path, const Query& query) const = 0;
    // Replaces the value at `path` (null removes it). Durable when it returns true.
    virtual bool Set(const std::string& path, Json value, std::optional<StoreError>& error) = 0;
};

} // namespace dl::cloudstore
