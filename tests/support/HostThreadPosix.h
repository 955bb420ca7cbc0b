// pthread threads for a test host (see HostThread.h).
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testing_support {

// Runs the function on a thread of its own; the destructor waits for it.
class HostThread {
public:
    explicit HostThread(std::function<void()> body) {
        auto *owned = new std::function<void()>(std::move(body));
        if (pthread_create(&m_thread, nullptr, &HostThread::start, owned) != 0) {
            delete owned;
            throw std::runtime_error("pthread_create failed");
        }
    }
    ~HostThread() { pthread_join(m_thread, nullptr); }
    HostThread(const HostThread &) = delete;
    HostThread &operator=(const HostThread &) = delete;

private:
    static void *start(void *argument) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(argument));
        (*body)();
        return nullptr;
    }
    pthread_t m_thread{};
};

// Runs item(0) to item(count - 1) on a small pool of threads that stay for
// many items, and returns when all have run.
inline void runOnThreadPool(int count, const std::function<void(int)> &item) {
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<HostThread>> pool;
    for (int t = 0; t < 4; ++t) {
        pool.push_back(std::make_unique<HostThread>([&] {
            for (int i = next++; i < count; i = next++) item(i);
        }));
    }
}

}  // namespace testing_support
