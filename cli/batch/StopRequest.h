// Ctrl-C or SIGTERM during a batch: the signals are blocked from the start
// (before any other thread exists, so none of them sees one) and a thread
// of its own turns them into a request that the senders read.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace quilvo_cli {

class StopRequest {
public:
    StopRequest();  // call before any other thread starts
    ~StopRequest();
    StopRequest(const StopRequest &) = delete;
    StopRequest &operator=(const StopRequest &) = delete;

    bool requested() const { return m_requested; }
    void request() { m_requested = true; }

private:
    void watch();

    sigset_t m_set;
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_done{false};
    std::thread m_watcher;
};

}  // namespace quilvo_cli
