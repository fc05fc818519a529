#pragma once
// A few pipelined PostgreSQL connections on one event loop, for single-row writes, each with
// one batch in flight. A write goes out at once on a connection with nothing in flight; the
// writes that arrive while every one of them waits for its commit go out together behind the
// next sync and share one commit. PostgreSQL flushes the commits of connections that commit
// together in one go.
//
// While a row has a write outstanding, its next writes take the same connection: they are
// made in the order they were sent, and two connections of the group never wait for each
// other's row locks. A row with nothing outstanding may take any connection, so a write never
// waits behind another row's commit while a connection is free.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/PgPipeline.h"

namespace dl::server {

class PgWriteGroup {
public:
    // `connections` (at least one) open on their first write.
    PgWriteGroup(boost::asio::io_context& io, const std::string& url,
                 const PgPipeline::Setup& setup, std::size_t connections);
    PgWriteGroup(const PgWriteGroup&) = delete;
    PgWriteGroup& operator=(const PgWriteGroup&) = delete;

    // On the loop's thread: runs `statement` for the row `row` names; `done` runs on the loop
    // once the batch it went out in has committed (or failed). See PgPipeline::Send for
    // `order` and `setsRow`.
    void Send(const std::string& row, std::string statement, std::vector<PgPipeline::Param> params,
              PgPipeline::Done done, std::string order, bool setsRow = false);

private:
    struct Row {
        std::size_t connection = 0;
        std::size_t writes = 0; // outstanding
    };

    std::vector<std::unique_ptr<PgPipeline>> pipelines_;
    std::vector<std::size_t> outstanding_;      // writes not yet answered, by connection
    std::unordered_map<std::string, Row> rows_; // the rows with writes outstanding
};

} // namespace dl::server
