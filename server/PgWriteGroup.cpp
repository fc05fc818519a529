#include "server/PgWriteGroup.h"

#include <algorithm>

namespace dl::server {

PgWriteGroup::PgWriteGroup(boost::asio::io_context& io, const std::string& url,
                           const PgPipeline::Setup& setup, std::size_t connections)
    : outstanding_(connections < 1 ? 1 : connections, 0) {
    for (std::size_t i = 0; i < outstanding_.size(); ++i)
        pipelines_.push_back(std::make_unique<PgPipeline>(io, url, setup, 1));
}

void PgWriteGroup::Send(const std::string& row, std::string statement,
                        std::vector<PgPipeline::Param> params, PgPipeline::Done done,
                        std::string order, bool setsRow) {
    const auto [it, fresh] = rows_.try_emplace(row);
    if (fresh) {
        // The connection with the fewest writes outstanding, the first of them when even;
        // otherwise behind the row's earlier writes.
        it->second.connection = static_cast<std::size_t>(
            std::min_element(outstanding_.begin(), outstanding_.end()) - outstanding_.begin());
    }
    const std::size_t c = it->second.connection;
    ++it->second.writes;
    ++outstanding_[c];
    // The group's owner keeps it while its loop runs: no callback of its pipelines, even one
    // they post for later, runs without it.
    pipelines_[c]->Send(
        std::move(statement), std::move(params),
        [this, row, c, done = std::move(done)](const PGresult* r) {
            --outstanding_[c];
            const auto found = rows_.find(row);
            if (found != rows_.end() && --found->second.writes == 0)
                rows_.erase(found);
            done(r);
        },
        std::move(order), row, setsRow);
}

} // namespace dl::server
