#include "platform/CloudDatabase.h"

#include <nlohmann/json.hpp>

namespace dl {
namespace {
CloudDatabase* g_database = nullptr;
} // namespace

CloudDatabase* CloudDatabase::Current() {
    return g_database;
}
void CloudDatabase::SetCurrent(CloudDatabase* db) {
    g_database = db;
}

DatabaseReference DatabaseReference::Child(std::string_view name) const {
    DatabaseReference r(db_, path_.empty() ? std::string(name) : path_ + "/" + std::string(name));
    return r;
}

DatabaseReference DatabaseReference::OrderByChild(std::string_view child) const {
    DatabaseReference r = *this;
    r.query_.orderByChild = child;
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

Operation<DbResult> DatabaseReference::SetRawJsonValueAsync(std::string_view json) const {
    if (!db_)
        return CompletedOperation(
            DbResult{DbOutcome::Failed, DbError{"unavailable", "no database"}});
    return db_->SetRaw(path_, std::string(json));
}

Operation<DbResult> DatabaseReference::SetValueAsync(std::string_view text) const {
    // A JSON string holding the text; bytes that are not UTF-8 become U+FFFD.
    return SetRawJsonValueAsync(
        nlohmann::json(std::string(text))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Operation<DbReadResult> DatabaseReference::GetValueAsync(CancellationHandle cancel) const {
    if (!db_) {
        DbReadResult r;
        r.outcome = DbOutcome::Failed;
        r.error = DbError{"unavailable", "no database"};
        return CompletedOperation(std::move(r));
    }
    return db_->Get(path_, query_, std::move(cancel));
}

} // namespace dl
