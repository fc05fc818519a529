/*
 * Tallies answered requests and renders the totals as text. Record updates one shard under that
 * shard's lock, while Render locks the shards one after another, merges them into local maps and
 * formats those with no lock held. A request recorded during a render may therefore be missing
 * from that output and appear in the next.
 */
#include "server/Metrics.h"

#include <functional>
#include <sstream>
#include <thread>

namespace dl::server {

void Metrics::Record(const std::string& route, int status, double seconds) {
    // Two threads may hash to the same shard, and Render reads it too, so the lock is still
    // needed.
    Shard& shard = shards_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards];
    std::lock_guard lock(shard.mutex);
    ++shard.counts[{route, status}];
    Histogram& h = shard.latency[route];
    ++h.count;
    h.sum += seconds;
    // Buckets are cumulative: 0.03 s raises those for 0.05, 0.1, 0.5 and 1.0, while 2 s raises
    // none and shows only in count and sum.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i])
            ++h.buckets[i];
}

std::string Metrics::Render() {
    std::map<std::pair<std::string, int>, unsigned long long> counts_;
    std::map<std::string, Histogram> latency_;
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        for (const auto& [key, n] : shard.counts)
            counts_[key] += n;
        for (const auto& [route, h] : shard.latency) {
            Histogram& sum = latency_[route];
            for (std::size_t i = 0; i < kBuckets.size(); ++i)
                sum.buckets[i] += h.buckets[i];
            sum.count += h.count;
            sum.sum += h.sum;
        }
    }
    std::ostringstream out;
    out << "# HELP driftlane_requests_total Requests answered, by route and status.\n"
           "# TYPE driftlane_requests_total counter\n";
    for (const auto& [key, count] : counts_)
        out << "driftlane_requests_total{route=\"" << key.first << "\",status=\"" << key.second
            << "\"} " << count << "\n";
    out << "# HELP driftlane_request_seconds Time to answer a request, by route.\n"
           "# TYPE driftlane_request_seconds histogram\n";
    for (const auto& [route, h] : latency_) {
        for (std::size_t i = 0; i < kBuckets.size(); ++i)
            out << "driftlane_request_seconds_bucket{route=\"" << route << "\",le=\"" << kBuckets[i]
                << "\"} " << h.buckets[i] << "\n";
        // The +Inf bucket must equal the count, as it also covers requests slower than the last
        // bound.
        out << "driftlane_request_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << h.count
            << "\n";
        out << "driftlane_request_seconds_sum{route=\"" << route << "\"} " << h.sum << "\n";
        out << "driftlane_request_seconds_count{route=\"" << route << "\"} " << h.count << "\n";
    }
    return out.str();
}

} // namespace dl::server
