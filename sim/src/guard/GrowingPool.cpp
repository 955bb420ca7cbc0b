#include "GrowingPool.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quilvo_sim {
namespace {

constexpr std::size_t kKeptIdle = 8;
constexpr auto kIdleLife = std::chrono::seconds(30);

}  // namespace

GrowingPool::GrowingPool(std::size_t largest, std::size_t kept)
    : m_largest(std::max(largest, kept)), m_kept(kept > 0 ? kept : kKeptIdle) {}

void GrowingPool::enqueue(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_shutdown) return;
    m_jobs.push_back(std::move(fn));
    if (m_idle >= m_jobs.size() || m_threads >= m_largest) {
        m_wake.notify_one();
        return;
    }
    ++m_threads;
    lock.unlock();
    try {
        std::thread([this] { work(); }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the job waits for one that is.
        std::lock_guard<std::mutex> relock(m_mutex);
        --m_threads;
    }
}

bool GrowingPool::takeJob(std::unique_lock<std::mutex> &lock, std::function<void()> &job) {
    for (;;) {
        ++m_idle;
        bool woken =
            m_wake.wait_for(lock, kIdleLife, [this] { return !m_jobs.empty() || m_shutdown; });
        --m_idle;
        if (!m_jobs.empty()) {
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            return true;
        }
        // Leaves on shutdown, or when long idle while enough others stay.
        if (m_shutdown || (!woken && m_threads > m_kept)) return false;
    }
}

void GrowingPool::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::function<void()> job;
    while (takeJob(lock, job)) {
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
    --m_threads;
    // Notified under the lock: once shutdown() sees none left, no thread touches the pool again.
    m_gone.notify_all();
}

void GrowingPool::shutdown() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_shutdown = true;
    m_wake.notify_all();
    m_gone.wait(lock, [this] { return m_threads == 0; });
}

}  // namespace quilvo_sim
