#include "server/RateLimiter.h"

#include <algorithm>

namespace dl::server {

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Buckets that have refilled completely say nothing; drop them now and then so a stream of
    // new keys cannot grow the table without bound.
    if (buckets_.size() > 100000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double seconds = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + seconds / refill_ >= burst_ ? buckets_.erase(it) : ++it;
        }
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double seconds = std::chrono::duration<double>(now - b.last).count();
        b.tokens = std::min(burst_, b.tokens + seconds / refill_);
        b.last = now;
    }
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}

} // namespace dl::server
