/*
 * Spreads single-row writes over lanes, each a thread running its own event loop and connection
 * group. Send hashes the row to pick a lane and posts the write to that lane's loop. The lanes are
 * fixed at construction, which keeps a row on one lane.
 */
#include "server/PgWriteLanes.h"

#include <functional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "server/PgWriteGroup.h"
#include "server/StageTrace.h"

namespace dl::server {

struct PgWriteLanes::Lane {
    Lane(const std::string& url, const PgPipeline::Setup& setup, std::size_t connections)
        : work(boost::asio::make_work_guard(io)), group(io, url, setup, connections),
          thread([this] { io.run(); }) {}
    ~Lane() {
        work.reset();
        // Makes run() return without starting the handlers still queued; join then waits only for
        // one already running.
        io.stop();
        thread.join();
    }
    boost::asio::io_context io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    PgWriteGroup group; // used on the lane's thread only
    // Declared last, so it starts only once the loop and the group it drives are built.
    std::thread thread;
};

PgWriteLanes::PgWriteLanes(std::string url, PgPipeline::Setup setup, std::size_t lanes,
                           std::size_t connections) {
    for (std::size_t i = 0; i < (lanes < 1 ? 1 : lanes); ++i)
        lanes_.push_back(std::make_unique<Lane>(url, setup, connections));
}

PgWriteLanes::~PgWriteLanes() = default;

std::size_t PgWriteLanes::LaneOf(const std::string& row) const {
    // With 4 lanes, a hash of 10 gives lane 2; the constructor's minimum of one keeps the divisor
    // above zero.
    return std::hash<std::string>{}(row) % lanes_.size();
}

void PgWriteLanes::Send(const std::string& row, std::string statement,
                        std::vector<PgPipeline::Param> params, PgPipeline::Done done,
                        std::string order, bool setsRow) {
    Lane& lane = *lanes_[LaneOf(row)];
    // A single thread runs the loop, so writes posted in order reach the group in order.
    boost::asio::post(lane.io,
                      [&lane, row, statement = std::move(statement), params = std::move(params),
                       done = std::move(done), order = std::move(order), setsRow,
                       trace = StageTrace::Current()]() mutable {
                          if (trace)
                              trace->Stamp(StageTrace::Queued);
                          lane.group.Send(row, std::move(statement), std::move(params),
                                          std::move(done), std::move(order), setsRow);
                      });
}

} // namespace dl::server
