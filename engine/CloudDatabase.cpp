/*
 * Describes places and queries in a cloud database and hands reads and writes to the database a
 * reference carries. The building methods return changed copies, so one reference can be the base
 * of several queries. Nothing reaches the database until a Set or Get method is called.
 */
#include "platform/CloudDatabase.h"

#include <nlohmann/json.hpp>

namespace dl {

namespace {

CloudDatabase* current = nullptr;

// Lets callers meet a missing database as an ordinary failed result in an operation that is
// already complete, instead of a special case.
template <class Result> Operation<Result> NoDatabase() {
    Result r;
    r.outcome = DbOutcome::Failed;
    r.error = DbError{"unavailable", "no cloud database"};
    return CompletedOperation(std::move(r));
}

} // namespace

CloudDatabase* CloudDatabase::Current() {
    return current;
}
// Stores a bare pointer without taking ownership, so the database must outlive its time as the
// current one.
void CloudDatabase::SetCurrent(CloudDatabase* db) {
    current = db;
}

DatabaseReference DatabaseReference::Child(std::string_view name) const {
    // A child is a plain reference again: queries do not carry over.
    return DatabaseReference(db_,
                             path_.empty() ? std::string(name) : path_ + "/" + std::string(name));
}

DatabaseReference DatabaseReference::OrderByChild(std::string_view child) const {
    DatabaseReference r = *this;
    r.query_.orderByChild = std::string(child);
    return r;
}

DatabaseReference DatabaseReference::StartAt(DbBound value) const {
    DatabaseReference r = *this;
    r.query_.startAt = std::move(value);
    return r;
}

DatabaseReference DatabaseReference::EndAt(DbBound value) const {
    DatabaseReference r = *this;
    r.query_.endAt = std::move(value);
    return r;
}

DatabaseReference DatabaseReference::LimitToLast(std::size_t count) const {
    DatabaseReference r = *this;
    r.query_.limitToLast = count;
    return r;
}

// The text is passed on as given, without being parsed here. Query settings play no part in
// writes.
Operation<DbResult> DatabaseReference::SetRawJsonValueAsync(std::string_view json) const {
    if (db_ == nullptr)
        return NoDatabase<DbResult>();
    return db_->SetRaw(path_, std::string(json));
}

Operation<DbResult> DatabaseReference::SetValueAsync(std::string_view text) const {
    if (db_ == nullptr)
        return NoDatabase<DbResult>();
    // Turns plain text into a JSON string, quotes and escapes included: a"b becomes "a\"b". The
    // replace handler substitutes invalid UTF-8, where the default one would throw.
    return db_->SetRaw(path_, nlohmann::json(std::string(text))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Operation<DbReadResult> DatabaseReference::GetValueAsync(CancellationHandle cancel) const {
    if (db_ == nullptr)
        return NoDatabase<DbReadResult>();
    return db_->Get(path_, query_, std::move(cancel));
}

} // namespace dl
