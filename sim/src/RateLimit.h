// The platform's limit on requests per account and second: a token bucket
// per account, full at the start, refilled at the rate, holding one second's
// worth. A request that finds it empty is answered 429 with Retry-After.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace quilvo_sim {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    // perSecond 0: no limit.
    explicit RateLimit(double perSecond) : m_perSecond(perSecond) {}

    // 0 when the request may go on; else the whole seconds until a token is
    // there again (at least 1), for Retry-After.
    int take(const std::string &account, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point filled;
    };

    double capacity() const { return m_perSecond < 1 ? 1 : m_perSecond; }

    const double m_perSecond;
    std::mutex m_mutex;
    std::map<std::string, Bucket> m_buckets;
};

}  // namespace quilvo_sim
