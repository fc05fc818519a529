#pragma once
// The cloud's storage engine: one JSON tree kept in memory, made durable by a write-ahead log
// in its own folder (every write appended and fsync'd before Set returns; compaction into a
// snapshot written atomically, beside the writes, on a thread of its own; recovery that ignores a
// torn last group; WriteAheadLog.h has the file formats). It knows nothing of the game: the
// embedded cloud database (services/) and the cloud service (server/) share it.
//
// Paths are slash-separated child names ("leaderboard/u123"), empty for the root; keys follow
// TreeLimits.h. A write replaces the value at its path; null (or an empty object) removes it,
// and objects left empty are removed with it. Children are ordered as ValueOrder.h says; an
// ordered index per queried (node, child) pair (ChildIndex.h), built on first use and kept up
// to date by writes, answers a query without a scan, and a hash table over that node's
// children (ChildDirectory.h) takes a write straight to the child it replaces.
//
// Thread-safe: reads share a lock, writes take it alone, and only to change the tree. Writes
// made at the same time share one log write and one fdatasync (group commit): each writer
// adds its record to the group being gathered while the previous one syncs, and the one that
// finds no sync running writes and syncs the whole group, then applies its writes to the tree
// in the log's order (writes handed over with SetLater are led by a thread of the store's own
// when no Set is waiting to lead). A write reaches the tree only once its record is durable, so a
// reader never waits for the disk and never sees a write a crash could take back: between a write's
// record and its fsync readers see the tree without it; once durable, every reader sees it
// (before its Set returns), with the rest of its group at once. Values handed to a visitor
// are valid only during the call.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace dl::cloudstore {

using Json = nlohmann::json;

struct Query {
    std::string orderByChild;    // a child path; empty: children in key order, no bounds
    std::optional<Json> startAt; // inclusive; compared as the child values are
    std::optional<Json> endAt;   // inclusive
    std::optional<std::size_t> limitToLast;
};

struct StoreError {
    std::string message;
};

struct StoreOptions {
    // fdatasync each write (with the others of its group) before Set returns. Off only for
    // benchmarks that measure the rest.
    bool syncEachWrite = true;
    // Compact once the log holds this many bytes (and at least as many as the last snapshot).
    std::uint64_t compactAfterBytes = 8u << 20;
    // Called before each fdatasync of the log; returning false fails that sync as a disk
    // error would. For tests that hold a sync open or break one.
    std::function<bool()> beforeSync = {};
    // Called by a compaction once the log is sealed, before the snapshot is built. For tests
    // that hold one open or look at the files at that moment.
    std::function<void()> beforeSnapshot = {};
};

class JsonTreeStore {
public:
    ~JsonTreeStore();
    JsonTreeStore(const JsonTreeStore&) = delete;
    JsonTreeStore& operator=(const JsonTreeStore&) = delete;

    // Opens (creating when absent) the store in `dir`, replaying snapshot and log. nullptr with
    // `error` set when the folder is in use by another process, unreadable or damaged.
    static std::unique_ptr<JsonTreeStore> Open(const std::filesystem::path& dir,
                                               std::optional<StoreError>& error,
                                               StoreOptions options = {});
    // A store with no files, for tests and benchmarks that do not measure durability.
    static std::unique_ptr<JsonTreeStore> InMemory();

    // The value at `path`, or nothing.
    [[nodiscard]] std::optional<Json> Get(const std::string& path) const;
    // The value at `path` as compact JSON text, or nothing.
    [[nodiscard]] std::optional<std::string> Dump(const std::string& path) const;

    using ChildVisitor = std::function<void(std::string_view key, const Json& value)>;
    // Calls `visit` for each child of `path` selected by `query`, in its order. False (with
    // `error`) for an invalid path or query; an absent or scalar node has no children. The
    // visitor runs under the store's read lock: it must not call the store again.
    bool VisitChildren(const std::string& path, const Query& query, const ChildVisitor& visit,
                       std::optional<StoreError>* error = nullptr) const;
    // One child a query selected, as the tree holds it (valid only during the visit).
    struct SelectedChild {
        const std::string* key;
        const Json* value;
    };
    using SelectionVisitor = std::function<void(std::span<const SelectedChild> children)>;
    // The children VisitChildren visits, in the same order, handed over in one call (also when
    // none is selected), so that a reader knows how many there are before it reads them. The
    // same rules, and the same read lock: `visit` must not call the store again.
    bool VisitSelection(const std::string& path, const Query& query, const SelectionVisitor& visit,
                        std::optional<StoreError>* error = nullptr) const;
    // The same children, copied.
    [[nodiscard]] std::vector<std::pair<std::string, Json>> Children(const std::string& path,
                                                                     const Query& query) const;

    // Replaces the value at `path` (null removes it). Durable, and seen by every reader, when
    // it returns true; on false nothing changed. After a failed log write or sync every later
    // write fails too, until the store is reopened.
    bool Set(const std::string& path, Json value, std::optional<StoreError>& error);

    // The same write without holding the calling thread: `done` is called once the write is
    // durable and seen by every reader (with null), or refused (with the reason), exactly once.
    // A write refused before it is logged is answered at once, on the calling thread; the
    // others on the thread that synced their group (a thread of the store's own, or a Set
    // that led it), outside the store's locks: `done` must be quick (it may read the store).
    using WriteDone = std::function<void(const StoreError* error)>;
    void SetLater(const std::string& path, Json value, WriteDone done);

    // Writes a snapshot of the whole tree and removes the log it holds (writes start one by
    // themselves, run in the background). Writes made meanwhile wait only for the log to move
    // on to its next segment.
    bool Compact(std::optional<StoreError>& error);

    // What opening had to repair (an unfinished last write dropped), empty when nothing.
    [[nodiscard]] std::string RecoveryNote() const;
    // Indexes held (for tests of the index lifecycle).
    [[nodiscard]] std::size_t IndexCount() const;
    // Writes gathered for the next group, not yet written to the log (for tests of the group
    // commit).
    [[nodiscard]] std::size_t GatheredWrites() const;

private:
    struct Impl;
    explicit JsonTreeStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace dl::cloudstore
