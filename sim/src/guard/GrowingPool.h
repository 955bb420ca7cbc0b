// httplib's task queue with as many threads as connections need, up to a
// cap: a fixed pool of a dozen is starved by a dozen stalled clients. Idle
// threads above a few (or above `kept`) leave after a while.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace quilvo_sim {

class GrowingPool : public httplib::TaskQueue {
public:
    // `kept`: 0 for the default few.
    explicit GrowingPool(std::size_t largest, std::size_t kept = 0);
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then waits for every thread to leave.
    void shutdown() override;

private:
    void work();
    bool takeJob(std::unique_lock<std::mutex> &lock, std::function<void()> &job);

    const std::size_t m_largest;
    const std::size_t m_kept;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_gone;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

}  // namespace quilvo_sim
