#pragma once
// Where the service's single-row writes go: a few threads ("lanes"), each driving one
// pipelined PostgreSQL connection with one batch of writes in flight. The writes that arrive
// while a lane's commit is flushed to disk go out together behind the next sync and share one
// commit; several lanes commit side by side, and PostgreSQL flushes their commits together.
//
// The writes of one row always take the same lane, so two lanes of this process never wait
// for each other's row locks, and a row's writes are made in the order they were sent.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/PgPipeline.h"

namespace dl::server {

class PgWriteLanes {
public:
    // Starts `lanes` threads (at least one); each opens its connection on its first write.
    PgWriteLanes(std::string url, PgPipeline::Setup setup, std::size_t lanes);
    // Stops the threads; the writes still outstanding are dropped unanswered.
    ~PgWriteLanes();
    PgWriteLanes(const PgWriteLanes&) = delete;
    PgWriteLanes& operator=(const PgWriteLanes&) = delete;

    // From any thread: runs `statement` for the row `row` names. `done` runs on the lane's
    // thread once the batch the statement went out in has committed (or failed); see
    // PgPipeline::Send for `order`.
    void Send(const std::string& row, std::string statement, std::vector<PgPipeline::Param> params,
              PgPipeline::Done done, std::string order);

    [[nodiscard]] std::size_t Lanes() const { return lanes_.size(); }
    // The lane `row` takes.
    [[nodiscard]] std::size_t LaneOf(const std::string& row) const;

private:
    struct Lane;
    std::vector<std::unique_ptr<Lane>> lanes_;
};

} // namespace dl::server
