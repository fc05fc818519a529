#pragma once
// Where the service's single-row writes go when they do not go out on their own loop: a few
// threads ("lanes"), each driving a group of pipelined connections (PgWriteGroup).
//
// The writes of one row always take the same lane, and within it the same connection while
// one of them is outstanding: two connections of this process never wait for each other's
// row locks, and a row's writes are made in the order they were sent.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/PgPipeline.h"

namespace dl::server {

class PgWriteLanes {
public:
    // Starts `lanes` threads (at least one) of `connections` connections each (at least one);
    // each connection opens on its first write.
    PgWriteLanes(std::string url, PgPipeline::Setup setup, std::size_t lanes,
                 std::size_t connections = 1);
    // Stops the threads; the writes still outstanding are dropped unanswered.
    ~PgWriteLanes();
    PgWriteLanes(const PgWriteLanes&) = delete;
    PgWriteLanes& operator=(const PgWriteLanes&) = delete;

    // From any thread: runs `statement` for the row `row` names. `done` runs on the lane's
    // thread once the batch the statement went out in has committed (or failed); see
    // PgPipeline::Send for `order` and `setsRow`.
    void Send(const std::string& row, std::string statement, std::vector<PgPipeline::Param> params,
              PgPipeline::Done done, std::string order, bool setsRow = false);

    [[nodiscard]] std::size_t Lanes() const { return lanes_.size(); }
    // The lane `row` takes.
    [[nodiscard]] std::size_t LaneOf(const std::string& row) const;

private:
    struct Lane;
    std::vector<std::unique_ptr<Lane>> lanes_;
};

} // namespace dl::server
