#pragma once
// Sign-in attempts allowed per key (an account's e-mail, a client address): a token bucket that
// holds `burst` attempts and refills one every `refillSeconds`. Per instance: behind a load
// balancer the limit applies per instance, which still bounds guessing to a few per second.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dl::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double burst, double refillSeconds) : burst_(burst), refill_(refillSeconds) {}

    // Takes one attempt for `key`; false when the key has none left.
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    double burst_;
    double refill_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace dl::server
