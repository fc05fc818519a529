#include "platform/CloudDatabase.h"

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
    DatabaseReference child = *this;
    child.path_ = path_.empty() ? std::string(name) : path_ + "/" + std::string(name);
    child.query_ = {};
    return child;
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

Operation<DbResult> DatabaseReference::SetRawJsonValueAsync(std::string_view json) const {
    if (!db_)
        return CompletedOperation(
            DbResult{DbOutcome::Failed, DbError{"unavailable", "no database"}});
    return db_->SetRaw(path_, std::string(json));
}

Operation<DbResult> DatabaseReference::SetValueAsync(std::string_view text) const {
    if (!db_)
        return CompletedOperation(
            DbResult{DbOutcome::Failed, DbError{"unavailable", "no database"}});
    // A JSON string: quotes, backslashes and control characters escaped.
    std::string json = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += ch;
        } else if (c < 0x20) {
            static const char* const hex = "0123456789abcdef";
            json += "\\u00";
            json += hex[c >> 4];
            json += hex[c & 15];
        } else {
            json += ch;
        }
    }
    json += '"';
    return db_->SetRaw(path_, std::move(json));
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
