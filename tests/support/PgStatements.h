#pragma once
// Prepares a test's named statements on a raw libpq connection, the way a pipeline's setup
// does: false as soon as one is refused.
#include <cstddef>
#include <utility>

#include <libpq-fe.h>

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

} // namespace dl::test
