#pragma once
// The hosted JSON-tree database the game keeps cloud saves and the leaderboard in. A reference
// names a path ("saves/<user id>"); a query on it orders the children by one child's value and
// cuts a range. Every request completes later with an outcome; reads carry a snapshot.
//
// Ordering (as a realtime JSON-tree database orders by child): children whose child is missing
// or null first, then false, then true, then numbers ascending, then strings (byte order), then
// objects; equal values by key ascending. StartAt / EndAt are inclusive; LimitToLast keeps the
// last N of that order.
//
// Requests are made for the signed-in user the database was opened for; a write outside
// saves/<uid> and leaderboard/<uid>, or a read of another player's save, fails with a
// permission error.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Operation.h"

namespace dl {

enum class DbOutcome {
    Completed,          // the database accepted the write / answered the read
    Failed,             // the request did not reach an answer (network, service down)
    CompletedWithError, // the database answered with an error (permission, bad path, bad JSON)
};

struct DbError {
    std::string code;    // "permission-denied", "invalid-path", "unavailable", "cancelled", ...
    std::string message; // for the log; never holds a token
};

// One child of a query's answer: its key and its value as raw JSON text.
struct DbChild {
    std::string key;
    std::string rawJson;
};

// One member of a child's value, handed over typed by a database that holds its values typed,
// so that a reader of a few members of many children neither writes nor parses their text.
struct DbField {
    enum class Kind : std::uint8_t {
        Missing, // no such member, or the child's value is not an object
        Null,
        Boolean,   // in `boolean`
        Integer,   // a whole number that fits 64 bits signed, in `integer`
        Number,    // any other number, in `number`
        Text,      // in `text`
        Composite, // an array or an object
    };
    Kind kind = Kind::Missing;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;
};

// The member names a query asks for typed (see DbQuery::fields). Shared and never changed once
// made, so a query carries them without copying.
using DbFieldNames = std::shared_ptr<const std::vector<std::string>>;

struct DataSnapshot {
    // The value at the path as compact JSON text; absent when the path holds no value.
    std::optional<std::string> rawJson;
    // For a query: the children in the query's order. For a plain read: the children of an
    // object value in key order. Empty for a scalar or an absent value.
    std::vector<DbChild> children;

    // Set when the database answered the query's fields: member j of children[i] is
    // fields[i * fieldsPerChild + j], and the JSON texts are left out (rawJson above, and that
    // of every child whose value is an object; any other child keeps its text, having no
    // members). 0 when the answer is text only.
    std::size_t fieldsPerChild = 0;
    std::vector<DbField> fields;

    // The typed members of child i, or nullptr when the answer is text only.
    [[nodiscard]] const DbField* FieldsOf(std::size_t i) const {
        return fieldsPerChild == 0 ? nullptr : fields.data() + i * fieldsPerChild;
    }
};

struct DbResult {
    DbOutcome outcome = DbOutcome::Failed;
    std::optional<DbError> error;
    [[nodiscard]] bool Ok() const { return outcome == DbOutcome::Completed && !error; }
};

struct DbReadResult : DbResult {
    DataSnapshot snapshot;
};

// A handle that asks a pending read to drop its answer. Cancelling after the answer has been
// delivered has no effect. Copies share one flag; a database may read it on its own thread.
class CancellationHandle {
public:
    CancellationHandle() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void Cancel() { flag_->store(true, std::memory_order_release); }
    [[nodiscard]] bool IsCancelled() const { return flag_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// A query's bound: the child value a range starts or ends at.
using DbBound = std::variant<std::nullptr_t, bool, double, std::string>;

struct DbQuery {
    std::string orderByChild; // empty: no ordering (a plain read)
    std::optional<DbBound> startAt;
    std::optional<DbBound> endAt;
    std::optional<std::size_t> limitToLast;
    // Members of each child the caller reads, by name. A database that holds typed values may
    // answer these instead of the JSON text (DataSnapshot::fields); one that does not answers
    // text as always, so a caller that names fields reads text when no fields came.
    DbFieldNames fields;
};

class CloudDatabase;

// A path in the database plus, optionally, a query on it. Cheap to copy.
class DatabaseReference {
public:
    DatabaseReference() = default;
    DatabaseReference(CloudDatabase* db, std::string path) : db_(db), path_(std::move(path)) {}

    [[nodiscard]] DatabaseReference Child(std::string_view name) const;
    [[nodiscard]] DatabaseReference OrderByChild(std::string_view child) const;
    [[nodiscard]] DatabaseReference StartAt(DbBound value) const;
    [[nodiscard]] DatabaseReference EndAt(DbBound value) const;
    [[nodiscard]] DatabaseReference LimitToLast(std::size_t count) const;
    // Asks for these members of each child typed (DbQuery::fields).
    [[nodiscard]] DatabaseReference ReadFields(DbFieldNames names) const {
        DatabaseReference r = *this;
        r.query_.fields = std::move(names);
        return r;
    }

    // Replaces the value at the path with the given JSON text (which must parse).
    [[nodiscard]] Operation<DbResult> SetRawJsonValueAsync(std::string_view json) const;
    // Replaces the value at the path with a JSON string holding this text (bytes that are not
    // UTF-8 become U+FFFD).
    [[nodiscard]] Operation<DbResult> SetValueAsync(std::string_view text) const;
    // Reads the value (or the query's answer) once. A cancelled read completes with the error
    // code "cancelled" and no snapshot.
    [[nodiscard]] Operation<DbReadResult> GetValueAsync(CancellationHandle cancel = {}) const;

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] const DbQuery& Query() const { return query_; }
    [[nodiscard]] bool IsValid() const { return db_ != nullptr; }

private:
    CloudDatabase* db_ = nullptr;
    std::string path_;
    DbQuery query_;
};

class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // The database the game talks to, or nullptr when there is none. Set and read on the main
    // thread.
    [[nodiscard]] static CloudDatabase* Current();
    static void SetCurrent(CloudDatabase* db);

    [[nodiscard]] DatabaseReference RootReference() { return DatabaseReference(this, ""); }

    // What a DatabaseReference forwards to. `path` has no leading or trailing slash. Called on
    // the main thread.
    virtual Operation<DbResult> SetRaw(const std::string& path, std::string json) = 0;
    virtual Operation<DbReadResult> Get(const std::string& path, const DbQuery& query,
                                        CancellationHandle cancel) = 0;
};

} // namespace dl
