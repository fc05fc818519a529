#pragma once
// Prepares a test's named statements on a raw libpq connection, the way a pipeline's setup
// does: false as soon as one is refused. And runs a test's schema on a fresh connection.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include <libpq-fe.h>
#include <pqxx/pqxx>

namespace dl::test {

template <std::size_t N>
bool PrepareAll(PGconn* c, const std::pair<const char*, const char*> (&statements)[N]) {
    for (const auto& [name, sql] : statements) {
        PGresult* r = PQprepare(c, name, sql, 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            return false;
    }
    return true;
}

// Runs each statement outside a transaction, in order (a failure throws).
inline void RunAll(const std::string& url, std::initializer_list<const char*> statements) {
    pqxx::connection c(url);
    pqxx::nontransaction w(c);
    for (const char* sql : statements)
        w.exec(sql);
}

} // namespace dl::test
