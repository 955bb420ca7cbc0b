// Posts the outcome of placed calls to their respUrl from a thread of its
// own: after a delay, retried with doubling waits a bounded number of times.
// The newest attempts are kept for the console and handed to an observer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallReport.h"
#include "CallbackUrl.h"
#include "RecordLog.h"
#include "SimConfig.h"

namespace quilvo_sim {

struct CallbackSettings {
    int delayMs = 1000;  // from the call to the first attempt
    bool anyHost = false;
    int attempts = 4;                 // in all, the first included
    int firstRetryMs = 500;           // doubles after each failed attempt
    int timeoutMs = 5000;             // connect, and read, per attempt
    std::size_t keep = kDefaultKeep;  // the newest attempts kept for the console
};

struct CallbackAttempt {
    std::int64_t timeMs = 0;  // wall clock, ms since the epoch
    std::string url, callSid;
    int attempt = 0;       // from 1; 0 when the URL was refused and nothing was sent
    int httpStatus = 0;    // 0 when nothing answered
    std::string outcome;   // "delivered", "retrying: ...", "gave up: ...", "not sent: ..."
    std::uint64_t id = 0;  // from 0 in order, given when it is kept
};

class CallbackSender {
public:
    using Observer = std::function<void(const CallbackAttempt &)>;

    explicit CallbackSender(CallbackSettings settings, Observer observer = nullptr);
    ~CallbackSender();  // callbacks still waiting are dropped
    CallbackSender(const CallbackSender &) = delete;
    CallbackSender &operator=(const CallbackSender &) = delete;

    void schedule(const CallOutcome &outcome);
    std::vector<CallbackAttempt> attempts() const { return m_attempts.all(); }
    const RecordLog<CallbackAttempt> &attemptLog() const { return m_attempts; }
    void clearAttempts() { m_attempts.clear(); }
    const CallbackSettings &settings() const { return m_settings; }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Clock::time_point due;
        CallOutcome outcome;
        CallbackUrl url;
        int attempt = 1;
    };

    void run();
    bool nextDueJob(Job &job);
    void attempt(Job job);
    void note(CallbackAttempt entry);

    const CallbackSettings m_settings;
    const Observer m_observer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Job> m_jobs;
    RecordLog<CallbackAttempt> m_attempts;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quilvo_sim
