/*
 * Refills an account's bucket on demand from the time since its last request, then takes one token
 * or works out the wait.
 */
#include "RateLimit.h"

#include <algorithm>
#include <cmath>

namespace quilvo_sim {

int RateLimit::take(const std::string &account, Clock::time_point now) {
    if (m_perSecond <= 0) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_buckets.find(account);
    if (found == m_buckets.end()) {
        found = m_buckets.emplace(account, Bucket{capacity(), now}).first;
    }
    Bucket &bucket = found->second;
    const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
    bucket.tokens = std::min(capacity(), bucket.tokens + seconds * m_perSecond);
    bucket.filled = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    // With 0.2 tokens at 0.5 per second: 0.8 / 0.5 = 1.6, rounded up to 2.
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / m_perSecond)));
}

}  // namespace quilvo_sim
