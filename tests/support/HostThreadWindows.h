// Windows threads for a test host (see HostThread.h): CreateThread, as a
// host written against the system makes them, and QueueUserWorkItem.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace testing_support {

// Runs the function on a thread of its own; the destructor waits for it.
class HostThread {
public:
    explicit HostThread(std::function<void()> body) {
        auto *owned = new std::function<void()>(std::move(body));
        m_thread = CreateThread(nullptr, 0, &HostThread::start, owned, 0, nullptr);
        if (m_thread == nullptr) {
            delete owned;
            throw std::runtime_error("CreateThread failed");
        }
    }
    ~HostThread() {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    HostThread(const HostThread &) = delete;
    HostThread &operator=(const HostThread &) = delete;

private:
    static DWORD WINAPI start(LPVOID argument) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(argument));
        (*body)();
        return 0;
    }
    HANDLE m_thread = nullptr;
};

namespace detail {

struct PoolBatch {
    const std::function<void(int)> *item;
    std::atomic<int> left;
    HANDLE done;
};
struct PoolWork {
    PoolBatch *batch;
    int index;
};

inline DWORD WINAPI runPoolWork(LPVOID argument) {
    std::unique_ptr<PoolWork> work(static_cast<PoolWork *>(argument));
    (*work->batch->item)(work->index);
    if (--work->batch->left == 0) SetEvent(work->batch->done);
    return 0;
}

}  // namespace detail

// Queues item(0) to item(count - 1) on the system's thread pool and returns
// when all have run. Items still queued hold the batch, so a pool that
// fails or hangs ends the process rather than the wait.
inline void runOnThreadPool(int count, const std::function<void(int)> &item) {
    detail::PoolBatch batch{&item, {count}, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    for (int i = 0; i < count; ++i) {
        if (!QueueUserWorkItem(detail::runPoolWork, new detail::PoolWork{&batch, i},
                               WT_EXECUTEDEFAULT)) {
            std::fprintf(stderr, "QueueUserWorkItem failed\n");
            std::abort();
        }
    }
    if (WaitForSingleObject(batch.done, 120000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the pool's items did not end within two minutes\n");
        std::abort();
    }
    CloseHandle(batch.done);
}

}  // namespace testing_support
