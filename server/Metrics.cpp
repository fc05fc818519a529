#include "server/Metrics.h"

#include <sstream>

namespace dl::server {

void Metrics::Record(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++counts_[{route, status}];
    Histogram& h = latency_[route];
    ++h.count;
    h.sum += seconds;
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i])
            ++h.buckets[i];
}

std::string Metrics::Render() {
    std::lock_guard lock(mutex_);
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
        out << "driftlane_request_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << h.count
            << "\n";
        out << "driftlane_request_seconds_sum{route=\"" << route << "\"} " << h.sum << "\n";
        out << "driftlane_request_seconds_count{route=\"" << route << "\"} " << h.count << "\n";
    }
    return out.str();
}

} // namespace dl::server
