#pragma once
// Request counts and latency histograms per route and status, in the Prometheus text format.
#include <array>
#include <map>
#include <mutex>
#include <string>

namespace dl::server {

class Metrics {
public:
    void Record(const std::string& route, int status, double seconds);
    [[nodiscard]] std::string Render();

private:
    static constexpr std::array<double, 12> kBuckets = {
        0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5, 1.0};
    struct Histogram {
        std::array<unsigned long long, kBuckets.size()> buckets{};
        unsigned long long count = 0;
        double sum = 0;
    };
    // Request threads record into one of several shards (by thread), so they do not queue on
    // one lock; rendering adds the shards up.
    struct Shard {
        std::mutex mutex;
        std::map<std::pair<std::string, int>, unsigned long long> counts;
        std::map<std::string, Histogram> latency;
    };
    static constexpr std::size_t kShards = 32;
    std::array<Shard, kShards> shards_;
};

} // namespace dl::server
